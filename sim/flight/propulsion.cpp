/*
 * Turns a thruster's level into two independent results, a force added to the caller's wrench and
 * a propellant flow returned by value.
 */
#include "sim/flight/propulsion.h"

#include <algorithm>

namespace sim::flight {

double pressureScale(const ThrusterParams& thruster, double pressure_Pa) {
  if (thruster.ispRef_m_s <= 0 || thruster.isp0_m_s <= 0) return 1;
  // With isp0 = 3000, ispRef = 2700 and p = pRef the loss is 300 / 3000, leaving 0.9 of the
  // thrust.
  const double loss = pressure_Pa * (thruster.isp0_m_s - thruster.ispRef_m_s) /
                      (thruster.pRef_Pa * thruster.isp0_m_s);
  return std::max(0.0, 1 - loss);
}

void addThrustLoads(const ThrusterParams& thruster, double level, double pressure_Pa,
                    Wrench& loads) {
  if (level <= 0) return;
  const double thrust_N = thruster.maxThrust_N * level * pressureScale(thruster, pressure_Pa);
  loads.addAt(thruster.dir_vessel.normalized() * thrust_N, thruster.pos_vessel);
}

double propellantFlow_kg_s(const ThrusterParams& thruster, double level, double efficiency) {
  if (efficiency <= 0) return 0;
  // For 10000 N at level 0.5, 2500 m/s and efficiency 0.8, the flow is 5000 / 2000 = 2.5 kg/s.
  const double isp_m_s = thruster.isp0_m_s > 0 ? thruster.isp0_m_s : defaultIsp_m_s;
  return thruster.maxThrust_N * level / (efficiency * isp_m_s);
}

}  // namespace sim::flight
