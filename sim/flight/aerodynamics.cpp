/*
 * Turns the airflow around a vessel into forces and torques in the vessel frame. For a lifting
 * body, airfoils and drag elements add their loads to a shared wrench, while its damping torque is
 * returned for the caller to add. A plain body instead gets one drag force and one damping torque,
 * both returned. Nothing is kept between calls, so the order in which loads are added matters only
 * for rounding.
 */
#include "sim/flight/aerodynamics.h"

#include <algorithm>
#include <cmath>

namespace sim::flight {
namespace {

constexpr double airViscosity_Pa_s = 1.7894e-5;  // dynamic viscosity used for Reynolds numbers
constexpr double inverseViscosity = 1 / airViscosity_Pa_s;
constexpr double dampingSpeedOffset_m_s = 30;

// Unit lift direction: perpendicular to the airspeed, in the airfoil's plane.
Eigen::Vector3d liftDirection(LiftPlane plane, const Eigen::Vector3d& v) {
  // For v = (0, -10, 100) the vertical plane gives about (0, 0.995, 0.0995), whose dot product
  // with v is zero. The root is nonzero because addAirfoilLoads returns early when v.z() is zero.
  const double across = plane == LiftPlane::Vertical ? v.y() : v.x();
  const double scale = 1 / std::sqrt(across * across + v.z() * v.z());
  return plane == LiftPlane::Vertical ? Eigen::Vector3d(0, v.z() * scale, -v.y() * scale)
                                      : Eigen::Vector3d(v.z() * scale, 0, -v.x() * scale);
}

// The axis about which a positive moment coefficient turns the vessel to a larger angle of
// attack.
Eigen::Vector3d momentAxis(LiftPlane plane) {
  return plane == LiftPlane::Vertical ? Eigen::Vector3d(1, 0, 0) : Eigen::Vector3d(0, -1, 0);
}

}  // namespace

// Positive when the vessel moves toward its own -y (or -x) side: v.y() = -10 with v.z() = 100
// gives about 0.0997 rad. Flying backward yields angles beyond a quarter turn, so coefficient
// functions must accept the full circle.
double angleOfAttack(LiftPlane plane, const Eigen::Vector3d& v) {
  return plane == LiftPlane::Vertical ? std::atan2(-v.y(), v.z()) : std::atan2(-v.x(), v.z());
}

double reynoldsNumber(const Airflow& flow, double chord_m) {
  return flow.density_kg_m3 * flow.speed_m_s * chord_m * inverseViscosity;
}

void addAirfoilLoads(const AirfoilSpec& airfoil, const Airflow& flow, Wrench& loads) {
  if (airfoil.coefficients == nullptr || !liftingBodyLoadsApply(flow)) return;
  // Start at zero so that a coefficient the function leaves unset adds no load.
  double cl = 0, cm = 0, cd = 0;
  airfoil.coefficients(angleOfAttack(airfoil.plane, flow.vel_vessel), flow.mach,
                       reynoldsNumber(flow, airfoil.chord_m), &cl, &cm, &cd);
  const double qS = flow.dynamicPressure_Pa * airfoil.area_m2;
  const Eigen::Vector3d drag = flow.unit_vessel * (-cd * qS);
  const Eigen::Vector3d lift = liftDirection(airfoil.plane, flow.vel_vessel) * (cl * qS);
  loads.addAt(drag + lift, airfoil.ref_vessel);
  // A pure torque added on top of the one that the force makes about the centre of gravity through
  // its reference point.
  loads.torque_vessel += momentAxis(airfoil.plane) * (cm * qS * airfoil.chord_m);
}

void addDragElementLoads(double drag, double factor, const Eigen::Vector3d& ref_vessel,
                         const Airflow& flow, Wrench& loads) {
  if (drag == 0 || !liftingBodyLoadsApply(flow)) return;
  const double magnitude_N = drag * factor * flow.dynamicPressure_Pa;
  loads.addAt(flow.unit_vessel * -magnitude_N, ref_vessel);
}

Eigen::Vector3d liftingBodyDamping(const Eigen::Vector3d& rotDrag, double crossSectionY_m2,
                                   const Airflow& flow, const Eigen::Vector3d& angvel_vessel,
                                   const Eigen::Vector3d& pmi_m2, double mass_kg, double dt_s) {
  const double offsetSpeed = flow.speed_m_s + dampingSpeedOffset_m_s;
  // The speed offset keeps some damping at low airspeed, as long as there is air.
  const double pressureArea =
      0.5 * flow.density_kg_m3 * offsetSpeed * offsetSpeed * crossSectionY_m2;
  Eigen::Vector3d torque;
  for (int i = 0; i < 3; ++i) {
    // The cap is the rate that would stop the rotation in exactly one step. With pmi 2, mass 1000
    // and a step of 0.1 s it is 20000, so an aerodynamic rate of 30000 is cut to 20000; at 0.01 s
    // the cap is 200000 and 30000 stands.
    const double rate = std::min(pressureArea * rotDrag[i], pmi_m2[i] * mass_kg / dt_s);
    torque[i] = -rate * angvel_vessel[i];
  }
  return torque;
}

Eigen::Vector3d bodyDrag(const BodyDragSpec& body, const Airflow& flow) {
  if (flow.speed_m_s == 0) return Eigen::Vector3d::Zero();
  const Eigen::Vector3d& unit = flow.unit_vessel;
  const double cwZ = unit.z() >= 0 ? body.cwZPos : body.cwZNeg;
  const Eigen::Vector3d& cs = body.crossSections_m2;
  // Each cross section counts by how squarely it faces the flow. The half comes on top of the one
  // in the dynamic pressure: coefficient 0.1 and 20 m^2 head-on give an area of 1 m^2.
  const double area =
      0.5 * (body.cwX * cs.x() * std::abs(unit.x()) + body.cwY * cs.y() * std::abs(unit.y()) +
             cwZ * cs.z() * std::abs(unit.z()));
  return unit * (-flow.dynamicPressure_Pa * area);
}

Eigen::Vector3d bodyDamping(const Eigen::Vector3d& rotDrag, double size_m, double mass_kg,
                            double density_kg_m3, const Eigen::Vector3d& angvel_vessel) {
  // Depends on density but not on airspeed, and vanishes without air.
  return -(size_m * mass_kg * density_kg_m3) * rotDrag.cwiseProduct(angvel_vessel);
}

}  // namespace sim::flight
