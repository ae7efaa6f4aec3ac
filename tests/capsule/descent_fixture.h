// A capsule from the built plug-in, loaded from a scenario block and flown step by step at
// altitudes and Mach numbers that the test sets, with the host calls of each step in the log.
//
// The record is read and, where a test needs a state that no flight reaches, written through
// the object that ovcInit returned: the test build shares the capsule's class layout. Every
// call into the capsule goes through its own callbacks, so the plug-in's code is what runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "capsule/capsule_vessel.h"
#include "sim/runtime/attachments.h"
#include "sim/runtime/host_objects.h"
#include "sim/runtime/scenario_block.h"
#include "sim/runtime/simulation.h"
#include "tests/support/addon_paths.h"

namespace test {

// Indices the host hands out for a loaded capsule: body and door take the first two slots,
// so a canopy takes the next free one.
inline constexpr int firstCanopySlot = 2;

class DescentFixture : public ::testing::Test {
 private:
  // Hand-made children outlive the simulation, which looks at what still hangs on a capsule
  // when it destroys it.
  std::vector<std::unique_ptr<sim::Vessel>> children_;

 protected:
  sim::Simulation sim{modulesDir()};
  sim::Vessel& v = addCapsule("capsule");

  sim::Vessel& addCapsule(const std::string& name) {
    return sim.createVessel(name, "NerovaCapsule", sim.module("nerova_capsule"));
  }

  static capsule::CapsuleVessel& recordOf(const sim::Vessel& vessel) {
    return *static_cast<capsule::CapsuleVessel*>(vessel.iface);
  }
  capsule::CapsuleVessel& capsule() const { return recordOf(v); }

  // Loads a capsule from a block naming its four meshes (the add-on's own, so that the host
  // has them to turn), then empties the call log.
  void load() { load(v); }
  void load(sim::Vessel& vessel) {
    sim::ScenarioBlockReader reader({"MESHNAME Nerova\\Capsule", "DOORMESHNAME Nerova\\ShuteDoor",
                                     "SHUTENAME01 Nerova\\MainShute",
                                     "SHUTENAME02 Nerova\\BrakeShute"});
    sim.dispatch(&vessel, [&] { vessel.callbacks()->clbkLoadStateEx(&reader, nullptr); });
    sim.calls().clear();
  }

  // One time step, seen by the capsule at the given altitude and Mach number.
  void step(double altitude_m, double mach = 0) { step(v, altitude_m, mach); }
  void step(sim::Vessel& vessel, double altitude_m, double mach = 0) {
    vessel.altitude_m = altitude_m;
    vessel.mach = mach;
    sim.time_s += stepLength_s;
    sim.dispatch(&vessel,
                 [&] { vessel.callbacks()->clbkPostStep(sim.time_s, stepLength_s, sim.mjd); });
  }

  // The key callbacks, with a keyboard state of zeros but for the given bytes.
  int directKeys(const std::vector<std::pair<DWORD, char>>& bytes) {
    std::vector<char> keyboard(keyboardSize, 0);
    for (const auto& [key, byte] : bytes) keyboard[key] = byte;
    return sim.dispatch(&v, [&] { return v.callbacks()->clbkConsumeDirectKey(keyboard.data()); });
  }
  // `everyByte` fills the whole keyboard state: 0x80 holds every key, modifiers included.
  int bufferedKey(DWORD key, bool down, char everyByte = 0) {
    std::vector<char> keyboard(keyboardSize, everyByte);
    return sim.dispatch(
        &v, [&] { return v.callbacks()->clbkConsumeBufferedKey(key, down, keyboard.data()); });
  }

  // Steps once and returns the step's host calls, described, leaving the log empty.
  std::vector<std::string> stepCalls(double altitude_m, double mach = 0) {
    step(altitude_m, mach);
    return takeCalls();
  }

  // The calls logged so far, described, leaving the log empty.
  std::vector<std::string> takeCalls() {
    std::vector<std::string> described;
    for (const sim::Call& call : sim.calls().calls()) described.push_back(describe(call));
    sim.calls().clear();
    return described;
  }

  // A vessel record with one to-parent attachment, hung on the capsule's child attachment
  // `attachment`, so that a detach has something to set free.
  sim::Vessel& hangChildOn(ATTACHMENTHANDLE attachment) {
    auto child = std::make_unique<sim::Vessel>();
    auto link = std::make_unique<sim::Attachment>();
    link->owner = child.get();
    link->toParent = true;
    link->id = "Capsule";
    sim::Attachment& childLink = *link;
    child->attachments.push_back(std::move(link));
    sim::attachChild(*sim::fromHandle<sim::Attachment>(attachment), *child, childLink);
    children_.push_back(std::move(child));
    return *children_.back();
  }

  // A call as "Op arg arg ...": the capsule's own handles by their roles, numbers in %g.
  std::string describe(const sim::Call& call) const {
    std::string text = call.op;
    for (const sim::CallArg& a : call.args) {
      if (std::holds_alternative<sim::TransformArg>(a)) continue;  // checked field by field
      text += " " + describeArg(a);
    }
    return text;
  }

 private:
  static constexpr double stepLength_s = 0.01;
  static constexpr int keyboardSize = 256;  // one byte per key code

  std::string roleOf(const sim::HandleArg& h) const {
    const capsule::CapsuleVessel& c = capsule();
    auto serialOf = [](auto* object) { return object != nullptr ? object->serial : -2; };
    if (h.kind == "attachment") {
      if (h.serial == serialOf(sim::fromHandle<sim::Attachment>(c.attachDoor))) return "door";
      if (h.serial == serialOf(sim::fromHandle<sim::Attachment>(c.attachShield))) return "shield";
    }
    if (h.kind == "mesh") {
      if (h.serial ==
          serialOf(sim::fromHandle<sim::Mesh>(c.meshTemplates[capsule::brakeCanopyMesh])))
        return "brakeCanopy";
      if (h.serial ==
          serialOf(sim::fromHandle<sim::Mesh>(c.meshTemplates[capsule::mainCanopyMesh])))
        return "mainCanopy";
    }
    if (h.kind == "thruster")
      for (int k = 0; k < 4; ++k)
        if (h.serial == serialOf(sim::fromHandle<sim::Thruster>(c.landingThrusters[k])))
          return "engine" + std::to_string(k);
    return std::string(h.kind) + "#" + std::to_string(h.serial);
  }

  static std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
  }

  std::string describeArg(const sim::CallArg& a) const {
    if (const auto* h = std::get_if<sim::HandleArg>(&a)) return roleOf(*h);
    if (const auto* d = std::get_if<double>(&a)) return number(*d);
    if (const auto* i = std::get_if<std::int64_t>(&a)) return std::to_string(*i);
    if (const auto* b = std::get_if<bool>(&a)) return *b ? "true" : "false";
    if (const auto* p = std::get_if<VECTOR3>(&a))
      return "(" + number(p->x) + ", " + number(p->y) + ", " + number(p->z) + ")";
    if (const auto* s = std::get_if<std::string>(&a)) return *s;
    return "-";
  }
};

}  // namespace test
