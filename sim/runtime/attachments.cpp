/*
 * Ties riding vessels to their carriers: a rider's state is computed from its parent's state and
 * an offset fixed by the two attachment points. Chains are placed from the outermost carrier
 * inwards, because each rider reads the state its parent has just been given. Linking places the
 * child at once; release takes offset and velocity before it cuts the links.
 */
#include "sim/runtime/attachments.h"

#include "sim/flight/rigid_attachment.h"

namespace sim {
namespace {

constexpr int deepestRiderChain = 16;  // children of children, as far as any assembly goes

void placeRiderChain(Vessel& vessel, int depth) {
  Attachment* link = vessel.parentLink();
  if (link == nullptr) return;
  // Climbs before placing: for C on B on A, B is placed first, then C. The depth limit also ends
  // the climb should the links form a ring.
  if (depth < deepestRiderChain) placeRiderChain(*link->mate->owner, depth + 1);
  placeRider(vessel);
}

void placePendingRiderChain(Vessel& vessel, int depth) {
  Attachment* link = vessel.parentLink();
  if (link == nullptr) return;
  Vessel& parent = *link->mate->owner;
  if (depth < deepestRiderChain) placePendingRiderChain(parent, depth + 1);
  placeRider(vessel);  // the fit, and the frame-start pose on the frame-start parent
  // A parent's nextBody counts only while its stepPending is set; setting the flag below lets this
  // vessel's own riders build on it.
  vessel.nextBody = flight::riderState(parent.stepPending ? parent.nextBody : parent.body,
                                       vessel.riderFit.offset);
  vessel.stepPending = true;
}

Eigen::Vector3d toEigen(const VECTOR3& v) {
  return {v.x, v.y, v.z};
}

flight::AttachPoint pointOf(const Attachment& att) {
  return {toEigen(att.pos), toEigen(att.dir), toEigen(att.rot)};
}

}  // namespace

void placeRider(Vessel& child) {
  Attachment* link = child.parentLink();
  if (link == nullptr) return;
  const Attachment& point = *link->mate;
  Vessel::RiderFit& fit = child.riderFit;
  if (fit.link != link || fit.point != &point)
    fit = {link, &point, flight::riderOffset(pointOf(point), pointOf(*link))};
  child.body = flight::riderState(point.owner->body, fit.offset);
}

void placeRiderWithCarriers(Vessel& child) {
  placeRiderChain(child, 0);
}

void placePendingRiderWithCarriers(Vessel& child) {
  placePendingRiderChain(child, 0);
}

void attachChild(Attachment& parentPoint, Vessel& child, Attachment& childLink) {
  parentPoint.child = &child;
  childLink.mate = &parentPoint;
  child.setParentLink(&childLink);
  // placeRider compares only addresses, so without this reset hanging the child on the same pair
  // again would reuse the old offset.
  child.riderFit = {};
  placeRider(child);
}

void releaseChild(Vessel& parent, Attachment& parentPoint, double speed_m_s,
                  const Eigen::Vector3d& earthShift_planet) {
  Vessel& child = *parentPoint.child;
  // Needs the link that is cut below, and refreshes the offset used for the velocity.
  placeRider(child);
  const Eigen::Vector3d vel_planet =
      flight::releaseVelocity(parent.body, child.riderFit.offset, pointOf(parentPoint), speed_m_s);
  if (Attachment* link = child.parentLink()) link->mate = nullptr;
  child.setParentLink(nullptr);
  parentPoint.child = nullptr;
  child.lastAccelerationValid = false;
  child.body.vel_planet = vel_planet;
  if (child.stepPending) {  // from clbkPostStep: back to where it was at the frame's start
    child.nextBody.pos_planet = child.body.pos_planet + earthShift_planet;
    child.nextBody.vel_planet = vel_planet;
  }
}

}  // namespace sim
