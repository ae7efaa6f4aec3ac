// Aerodynamic loads. A vessel with at least one airfoil is a lifting body: its airfoils and
// variable drag elements carry all its aerodynamic force, and its rotation is damped by the
// dynamic pressure. A vessel without airfoils is a plain body: it gets the drag of its four
// drag coefficients and cross sections, at the centre of gravity.
#pragma once

#include <Eigen/Core>
#include <algorithm>
#include <cmath>

#include "sim/flight/airflow.h"
#include "sim/flight/wrench.h"

namespace sim::flight {

enum class LiftPlane {
  Vertical,    // lift in the y-z plane, pitch moment about +x
  Horizontal,  // lift in the x-z plane, yaw moment about +y
};

// Lift, moment and drag coefficients for an angle of attack (rad), Mach and Reynolds number.
using CoefficientFunction = void (*)(double aoa, double mach, double reynolds, double* cl,
                                     double* cm, double* cd);

struct AirfoilParams {
  LiftPlane plane = LiftPlane::Vertical;
  Eigen::Vector3d ref_vessel = Eigen::Vector3d::Zero();  // where lift and drag act, m
  CoefficientFunction coefficients = nullptr;
  double chord_m = 0;
  double area_m2 = 0;  // 0: the vessel's projected cross section, and no moment
  Eigen::Vector3d crossSections_m2 = Eigen::Vector3d::Zero();  // the vessel's, for area 0
};

// Lifting-body forces are all skipped while the forward airspeed is exactly zero.
inline bool liftingBodyLoadsApply(const Airflow& flow) {
  return flow.vel_vessel.z() != 0;
}

// The airfoil's angle of attack in its lift plane, rad.
double angleOfAttack(LiftPlane plane, const Eigen::Vector3d& vel_vessel);
double reynoldsNumber(const Airflow& flow, double chord_m);

void addAirfoilLoads(const AirfoilParams& airfoil, const Airflow& flow, Wrench& loads);

// A variable drag element: drag value x factor x q against the airspeed, at ref_vessel.
// Skipped while the drag value is 0.
void addDragElementLoads(double drag, double factor, const Eigen::Vector3d& ref_vessel,
                         const Airflow& flow, Wrench& loads);

// Damping torque of a lifting body (to be added to the torque). Per axis the rate is
// rho (|v| + 30)^2 C_y rotDrag / 2, capped at pmi m / dt so that no step reverses a rotation.
Eigen::Vector3d liftingBodyDamping(const Eigen::Vector3d& rotDrag, double crossSectionY_m2,
                                   const Airflow& flow, const Eigen::Vector3d& angvel_vessel,
                                   const Eigen::Vector3d& pmi_m2, double mass_kg, double dt_s);

// The backward coefficient is kept with the vessel's caps but not used: the forward one counts
// whatever the sign of the axial airspeed.
struct BodyDragParams {
  Eigen::Vector3d crossSections_m2 = Eigen::Vector3d::Constant(20);
  double cwZPos = 0.1, cwX = 0.3, cwY = 0.3;
};

// Below this airspeed a plain body feels no air at all, m/s.
inline constexpr double plainBodyStillAir_m_s = 1e-8;

// Drag of a plain body, vessel frame, acting at the centre of gravity.
Eigen::Vector3d bodyDrag(const BodyDragParams& body, const Airflow& flow);

// Damping torque of a plain body (to be added): -size m rho rotDrag_i omega_i per axis.
Eigen::Vector3d bodyDamping(const Eigen::Vector3d& rotDrag, double size_m, double mass_kg,
                            double density_kg_m3, const Eigen::Vector3d& angvel_vessel);

// ---- Definitions, inline: the frame loop calls these twice a step for every vessel ----

namespace aerodynamics_detail {

constexpr double airViscosity_Pa_s = 1.7894e-5;  // dynamic viscosity used for Reynolds numbers
constexpr double inverseViscosity = 1 / airViscosity_Pa_s;
constexpr double dampingSpeedOffset_m_s = 30;

// Unit lift direction: perpendicular to the airspeed, in the airfoil's plane.
inline Eigen::Vector3d liftDirection(LiftPlane plane, const Eigen::Vector3d& v) {
  const double across = plane == LiftPlane::Vertical ? v.y() : v.x();
  const double scale = 1 / std::sqrt(across * across + v.z() * v.z());
  return plane == LiftPlane::Vertical ? Eigen::Vector3d(0, v.z() * scale, -v.y() * scale)
                                      : Eigen::Vector3d(v.z() * scale, 0, -v.x() * scale);
}

// The axis of the moment coefficient: +x for a vertical airfoil, +y for a horizontal one.
inline Eigen::Vector3d momentAxis(LiftPlane plane) {
  return plane == LiftPlane::Vertical ? Eigen::Vector3d(1, 0, 0) : Eigen::Vector3d(0, 1, 0);
}

// The area an airfoil without one of its own works with: the cross section seen along the
// airspeed in its plane. A horizontal airfoil takes the z cross section for both terms.
inline double projectedArea_m2(LiftPlane plane, const Eigen::Vector3d& unit,
                               const Eigen::Vector3d& cs) {
  return plane == LiftPlane::Vertical ? std::abs(unit.z()) * cs.z() + std::abs(unit.y()) * cs.y()
                                      : std::abs(unit.z()) * cs.z() + std::abs(unit.x()) * cs.z();
}

}  // namespace aerodynamics_detail

inline double angleOfAttack(LiftPlane plane, const Eigen::Vector3d& v) {
  return plane == LiftPlane::Vertical ? std::atan2(-v.y(), v.z()) : std::atan2(-v.x(), v.z());
}

inline double reynoldsNumber(const Airflow& flow, double chord_m) {
  return flow.density_kg_m3 * flow.speed_m_s * chord_m * aerodynamics_detail::inverseViscosity;
}

inline void addAirfoilLoads(const AirfoilParams& airfoil, const Airflow& flow, Wrench& loads) {
  if (airfoil.coefficients == nullptr || !liftingBodyLoadsApply(flow)) return;
  double cl = 0, cm = 0, cd = 0;
  airfoil.coefficients(angleOfAttack(airfoil.plane, flow.vel_vessel), flow.mach(),
                       reynoldsNumber(flow, airfoil.chord_m), &cl, &cm, &cd);
  const bool ownArea = airfoil.area_m2 != 0;
  const double area_m2 = ownArea ? airfoil.area_m2
                                 : aerodynamics_detail::projectedArea_m2(
                                       airfoil.plane, flow.unit_vessel, airfoil.crossSections_m2);
  const double qS = flow.dynamicPressure_Pa * area_m2;
  const Eigen::Vector3d drag = scaled(flow.unit_vessel, -cd * qS);
  const Eigen::Vector3d lift =
      scaled(aerodynamics_detail::liftDirection(airfoil.plane, flow.vel_vessel), cl * qS);
  loads.addAt(sumOf(drag, lift), airfoil.ref_vessel);
  if (ownArea)
    addTo(loads.torque_vessel,
          scaled(aerodynamics_detail::momentAxis(airfoil.plane), cm * qS * airfoil.chord_m));
}

inline void addDragElementLoads(double drag, double factor, const Eigen::Vector3d& ref_vessel,
                                const Airflow& flow, Wrench& loads) {
  if (drag == 0 || !liftingBodyLoadsApply(flow)) return;
  const double magnitude_N = drag * factor * flow.dynamicPressure_Pa;
  loads.addAt(scaled(flow.unit_vessel, -magnitude_N), ref_vessel);
}

inline Eigen::Vector3d liftingBodyDamping(const Eigen::Vector3d& rotDrag, double crossSectionY_m2,
                                          const Airflow& flow, const Eigen::Vector3d& angvel_vessel,
                                          const Eigen::Vector3d& pmi_m2, double mass_kg,
                                          double dt_s) {
  const double offsetSpeed = flow.speed_m_s + aerodynamics_detail::dampingSpeedOffset_m_s;
  const double pressureArea =
      0.5 * flow.density_kg_m3 * offsetSpeed * offsetSpeed * crossSectionY_m2;
  Eigen::Vector3d torque;
  for (int i = 0; i < 3; ++i) {
    const double rate = std::min(pressureArea * rotDrag[i], pmi_m2[i] * mass_kg / dt_s);
    torque[i] = -rate * angvel_vessel[i];
  }
  return torque;
}

inline Eigen::Vector3d bodyDrag(const BodyDragParams& body, const Airflow& flow) {
  if (flow.speed_m_s < plainBodyStillAir_m_s) return Eigen::Vector3d::Zero();
  const Eigen::Vector3d& unit = flow.unit_vessel;
  const Eigen::Vector3d& cs = body.crossSections_m2;
  const double area =
      0.5 * (body.cwX * cs.x() * std::abs(unit.x()) + body.cwY * cs.y() * std::abs(unit.y()) +
             body.cwZPos * cs.z() * std::abs(unit.z()));
  return scaled(unit, -flow.dynamicPressure_Pa * area);
}

inline Eigen::Vector3d bodyDamping(const Eigen::Vector3d& rotDrag, double size_m, double mass_kg,
                                   double density_kg_m3, const Eigen::Vector3d& angvel_vessel) {
  const double scale = -(size_m * mass_kg * density_kg_m3);
  return {scale * (rotDrag.x() * angvel_vessel.x()), scale * (rotDrag.y() * angvel_vessel.y()),
          scale * (rotDrag.z() * angvel_vessel.z())};
}

}  // namespace sim::flight
