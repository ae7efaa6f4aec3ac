// ovcInit of each built plug-in, as the host calls it: both arguments reach the VESSEL2 base
// unchanged, and a failed allocation gives null with nothing constructed. The program replaces
// the allocation that the plug-ins' ovcInit uses and exports it, so the plug-ins, opened
// later, take this one.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "sim/runtime/host_error.h"
#include "sim/runtime/simulation.h"
#include "tests/support/addon_paths.h"

namespace {

bool failNothrowAllocations = false;

// The flight-model level that the VESSEL base holds, read through a member pointer that only
// a derived class may form.
struct FlightModelOf : VESSEL {
  static int VESSEL::*field() { return &FlightModelOf::flightModel_; }
};

struct Deliverable {
  const char* module;
  const char* vesselClass;
};

const Deliverable deliverables[] = {{"nerova_capsule", "NerovaCapsule"},
                                    {"nerova_shute_door", "NerovaShuteDoor"},
                                    {"nerova_reentry_shield", "NerovaReentryShield"}};

TEST(VesselCreation, BothArgumentsReachTheVesselBaseUnchanged) {
  for (const Deliverable& d : deliverables)
    for (const int flightModel : {0, 1, 2, -7}) {
      SCOPED_TRACE(std::string(d.module) + ", flight model " + std::to_string(flightModel));
      sim::Simulation simulation(test::modulesDir());
      simulation.flightModel = flightModel;
      sim::Vessel& v = simulation.createVessel("v", d.vesselClass, simulation.module(d.module));
      EXPECT_EQ(v.iface->GetHandle(), v.handle());
      EXPECT_EQ(v.iface->*FlightModelOf::field(), flightModel);
      EXPECT_EQ(v.iface->Version(), 1) << "a VESSEL2";
    }
}

TEST(VesselCreation, FailedAllocationGivesNullAndConstructsNothing) {
  for (const Deliverable& d : deliverables) {
    SCOPED_TRACE(d.module);
    sim::Simulation simulation(test::modulesDir());
    sim::Module& module = simulation.module(d.module);
    simulation.calls().clear();
    failNothrowAllocations = true;
    VESSEL* const created = module.ovcInit(nullptr, 1);
    EXPECT_THROW(simulation.createVessel("v", d.vesselClass, module), sim::HostError);
    failNothrowAllocations = false;
    EXPECT_EQ(created, nullptr);
    EXPECT_TRUE(simulation.calls().calls().empty()) << "no host operation";
    EXPECT_TRUE(simulation.vessels().empty());
  }
}

}  // namespace

// Forwards to the ordinary allocation, so that the sanitizers see new and delete pair up.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (failNothrowAllocations) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}
