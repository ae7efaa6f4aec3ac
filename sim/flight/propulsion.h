// Thrusters and the tanks that feed them.
#pragma once

#include <Eigen/Core>

#include "sim/flight/wrench.h"

namespace sim::flight {

struct ThrusterParams {
  Eigen::Vector3d pos_vessel = Eigen::Vector3d::Zero();   // m
  Eigen::Vector3d dir_vessel = Eigen::Vector3d::UnitZ();  // need not be normalised
  double maxThrust_N = 0;                                 // vacuum thrust at full level
  double isp0_m_s = 0;                                    // vacuum specific impulse
  double ispRef_m_s = 0;                                  // at pRef; <= 0: no pressure loss
  double pRef_Pa = 101.4e3;
};

// The share of vacuum thrust left at ambient pressure p: 1 - p (isp0 - ispRef) / (pRef isp0),
// never negative.
double pressureScale(const ThrusterParams& thruster, double pressure_Pa);

// Thrust at `level` (0 to 1) and ambient pressure, along the thruster's direction at its
// position.
void addThrustLoads(const ThrusterParams& thruster, double level, double pressure_Pa,
                    Wrench& loads);

// The specific impulse a thruster created without one gets for its flow, m/s.
inline constexpr double defaultIsp_m_s = 5e4;

// Propellant flow at `level`, the vacuum value whatever the pressure, kg/s. A thruster
// without a specific impulse flows at the default one.
double propellantFlow_kg_s(const ThrusterParams& thruster, double level, double efficiency);

}  // namespace sim::flight
