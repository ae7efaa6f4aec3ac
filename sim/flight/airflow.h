// The air a vessel moves through: its velocity relative to the air, dynamic pressure and Mach
// number. The air is at rest in the planet frame (no wind).
#pragma once

#include <Eigen/Core>

#include "sim/flight/atmosphere.h"
#include "sim/flight/rotation.h"

namespace sim::flight {

struct Airflow {
  Eigen::Vector3d vel_vessel = Eigen::Vector3d::Zero();   // vessel relative to the air, m/s
  Eigen::Vector3d unit_vessel = Eigen::Vector3d::Zero();  // its direction; zero at rest
  double speed_m_s = 0;
  double density_kg_m3 = 0;
  double dynamicPressure_Pa = 0;  // q = rho v^2 / 2
  double temperature_K = 0;

  double mach() const { return machNumber(speed_m_s, temperature_K); }
};

inline Airflow airflowOf(const Eigen::Vector3d& vel_vessel, const AtmosphereSample& air) {
  Airflow flow;
  flow.vel_vessel = vel_vessel;
  flow.speed_m_s = lengthOf(vel_vessel);
  if (flow.speed_m_s > 0) flow.unit_vessel = scaled(vel_vessel, 1 / flow.speed_m_s);
  flow.density_kg_m3 = air.density_kg_m3;
  flow.dynamicPressure_Pa = 0.5 * air.density_kg_m3 * flow.speed_m_s * flow.speed_m_s;
  flow.temperature_K = air.temperature_K;
  return flow;
}

}  // namespace sim::flight
