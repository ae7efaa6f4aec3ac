// The air a vessel moves through: its velocity relative to the air, dynamic pressure and Mach
// number. The air is at rest in the planet frame (no wind).
#pragma once

#include <Eigen/Core>

#include "sim/flight/atmosphere.h"

namespace sim::flight {

struct Airflow {
  Eigen::Vector3d vel_vessel = Eigen::Vector3d::Zero();   // vessel relative to the air, m/s
  Eigen::Vector3d unit_vessel = Eigen::Vector3d::Zero();  // its direction; zero at rest
  double speed_m_s = 0;
  double density_kg_m3 = 0;
  double dynamicPressure_Pa = 0;  // q = rho v^2 / 2
  double mach = 0;
};

Airflow airflowOf(const Eigen::Vector3d& vel_vessel, const AtmosphereSample& air);

}  // namespace sim::flight
