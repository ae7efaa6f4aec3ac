/*
 * Derives speed, direction, dynamic pressure and Mach number from one velocity and one air sample,
 * so the values the load functions read agree with each other.
 */
#include "sim/flight/airflow.h"

namespace sim::flight {

Airflow airflowOf(const Eigen::Vector3d& vel_vessel, const AtmosphereSample& air) {
  Airflow flow;
  flow.vel_vessel = vel_vessel;
  flow.speed_m_s = vel_vessel.norm();
  // At rest the division is skipped and the direction keeps its zero default.
  if (flow.speed_m_s > 0) flow.unit_vessel = vel_vessel * (1 / flow.speed_m_s);
  flow.density_kg_m3 = air.density_kg_m3;
  flow.dynamicPressure_Pa = 0.5 * air.density_kg_m3 * flow.speed_m_s * flow.speed_m_s;
  flow.mach = machNumber(flow.speed_m_s, air.temperature_K);
  return flow;
}

}  // namespace sim::flight
