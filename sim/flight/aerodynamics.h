// Aerodynamic loads. A vessel with at least one airfoil is a lifting body: its airfoils and
// variable drag elements carry all its aerodynamic force, and its rotation is damped by the
// dynamic pressure. A vessel without airfoils is a plain body: it gets the drag of its four
// drag coefficients and cross sections, at the centre of gravity.
#pragma once

#include <Eigen/Core>

#include "sim/flight/airflow.h"
#include "sim/flight/wrench.h"

namespace sim::flight {

enum class LiftPlane {
  Vertical,    // lift in the y-z plane, pitch moment about +x
  Horizontal,  // lift in the x-z plane, yaw moment about -y
};

// Lift, moment and drag coefficients for an angle of attack (rad), Mach and Reynolds number.
using CoefficientFunction = void (*)(double aoa, double mach, double reynolds, double* cl,
                                     double* cm, double* cd);

struct AirfoilSpec {
  LiftPlane plane = LiftPlane::Vertical;
  Eigen::Vector3d ref_vessel = Eigen::Vector3d::Zero();  // where lift and drag act, m
  CoefficientFunction coefficients = nullptr;
  double chord_m = 0;
  double area_m2 = 0;
};

// Lifting-body forces are all skipped while the forward airspeed is exactly zero.
inline bool liftingBodyLoadsApply(const Airflow& flow) {
  return flow.vel_vessel.z() != 0;
}

// The airfoil's angle of attack in its lift plane, rad.
double angleOfAttack(LiftPlane plane, const Eigen::Vector3d& vel_vessel);
double reynoldsNumber(const Airflow& flow, double chord_m);

void addAirfoilLoads(const AirfoilSpec& airfoil, const Airflow& flow, Wrench& loads);

// A variable drag element: drag value x factor x q against the airspeed, at ref_vessel.
// Skipped while the drag value is 0.
void addDragElementLoads(double drag, double factor, const Eigen::Vector3d& ref_vessel,
                         const Airflow& flow, Wrench& loads);

// Damping torque of a lifting body (to be added to the torque). Per axis the rate is
// rho (|v| + 30)^2 C_y rotDrag / 2, capped at pmi m / dt so that no step reverses a rotation.
Eigen::Vector3d liftingBodyDamping(const Eigen::Vector3d& rotDrag, double crossSectionY_m2,
                                   const Airflow& flow, const Eigen::Vector3d& angvel_vessel,
                                   const Eigen::Vector3d& pmi_m2, double mass_kg, double dt_s);

struct BodyDragSpec {
  Eigen::Vector3d crossSections_m2 = Eigen::Vector3d::Constant(20);
  double cwZPos = 0.1, cwZNeg = 0.3, cwX = 0.3, cwY = 0.3;
};

// Drag of a plain body, vessel frame, acting at the centre of gravity.
Eigen::Vector3d bodyDrag(const BodyDragSpec& body, const Airflow& flow);

// Damping torque of a plain body (to be added): -size m rho rotDrag_i omega_i per axis.
Eigen::Vector3d bodyDamping(const Eigen::Vector3d& rotDrag, double size_m, double mass_kg,
                            double density_kg_m3, const Eigen::Vector3d& angvel_vessel);

}  // namespace sim::flight
