// The comparison of two flights: reading the trace and event files, the event and phase checks
// against their tolerances, and the known failures' list and verdicts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "oracle/compare/comparison.h"
#include "oracle/compare/flight_files.h"
#include "oracle/compare/known_failures.h"
#include "oracle/compare/report.h"
#include "tests/support/scratch_files.h"

namespace {

// The step length of both flights: it turns times into step numbers and is the tolerance for an
// event's time.
constexpr double dt_s = 0.01;

TEST(FlightFiles, CsvAndJsonFields) {
  // A quoted comma does not split, a doubled quote gives one, an empty field is kept and the
  // carriage return of a Windows line end is dropped.
  EXPECT_THAT(oracle::csvFields("1,\"a, \"\"b\"\"\",,x\r"),
              testing::ElementsAre("1", "a, \"b\"", "", "x"));
  const auto fields = oracle::jsonFields(
      R"({"t":8.94,"vessel":"Ne\"rova\\","alt":null,"event":"mesh_added","mesh":"Nerova\\Brake\u0007"})");
  EXPECT_EQ(fields.at("t"), "8.94");
  EXPECT_EQ(fields.at("vessel"), "Ne\"rova\\");
  EXPECT_EQ(fields.at("alt"), "null");
  EXPECT_EQ(fields.at("mesh"), "Nerova\\Brake\a");
  for (const char* bad : {"", "{", R"({"t":})", R"({"t":1} x)", R"({"t":"open})", R"({t:1})"})
    EXPECT_THROW(oracle::jsonFields(bad), std::runtime_error) << bad;
}

TEST(FlightFiles, ReadsSamplesByStepFromTheFirstRow) {
  test::ScratchDir scratch;
  test::writeFile(scratch / "trace.csv",
                  "t_s,vessel,alt_m,v_vert_m_s,airspeed_m_s,status,lon_deg,lat_deg,drag_0\n"
                  "30,A,100,-5,5,flying,1,2,0\n"
                  "30,B,200,-5,5,flying,1,2,\n"
                  "30.1,A,99.5,-5,5,flying,1,2,0\n"
                  "30.1,A,99.4,-5,5,landed,1,2,0\n");
  test::writeFile(scratch / "events.jsonl",
                  R"({"t":30.1,"vessel":"A","alt":99,"speed":5,"event":"landed"})"
                  "\n");
  const oracle::Flight flight =
      oracle::readFlight(scratch / "trace.csv", scratch / "events.jsonl", dt_s);
  EXPECT_EQ(flight.start_s, 30);
  EXPECT_EQ(flight.end_s, 30.1);
  ASSERT_EQ(flight.vessels.size(), 2u);
  EXPECT_EQ(flight.vessels[0].name, "A");
  // Three rows of A give two samples, as those at 30.1 s share step 10: (30.1 - 30) / 0.01.
  ASSERT_EQ(flight.vessels[0].samples.size(), 2u);
  const oracle::TraceSample* last = flight.vessels[0].at(10);
  ASSERT_NE(last, nullptr);  // the later of two rows at one step
  EXPECT_EQ(last->alt_m, 99.4);
  EXPECT_TRUE(last->landed);
  // Step 5, at 30.05 s, lies between two rows: the lookup gives null, not a neighbour or an
  // interpolated value.
  EXPECT_EQ(flight.vessels[0].at(5), nullptr);
  ASSERT_EQ(flight.events.size(), 1u);
  EXPECT_EQ(flight.events[0].kind, "landed");
}

TEST(FlightFiles, RefusesWhatItCannotReadNamingTheLine) {
  const std::string header = "t_s,vessel,alt_m,v_vert_m_s,airspeed_m_s,status,lon_deg,lat_deg\n";
  struct Case {
    std::string trace, events, expected;
  };
  const Case cases[] = {
      {"t_s,vessel\n0,A\n", "", "trace.csv:1: no column alt_m"},
      {header + "0,A,1,2,3,flying,0\n", "", "trace.csv:2: not as many fields"},
      {header + "0,A,1,2,x3,flying,0,0\n", "", "trace.csv:2: not a number: x3"},
      {header + "1,A,1,2,3,flying,0,0\n0.5,A,1,2,3,flying,0,0\n", "", "time runs backwards"},
      {header, "", "trace.csv: no rows"},
      {header + "0,A,1,2,3,flying,0,0\n", "{\"t\":1}\n", "events.jsonl:1: an event wants"},
      {header + "0,A,1,2,3,flying,0,0\n", "\n{\"t\":\n", "events.jsonl:2: want a value"},
  };
  for (const Case& c : cases) {
    test::ScratchDir scratch;
    test::writeFile(scratch / "trace.csv", c.trace);
    test::writeFile(scratch / "events.jsonl", c.events);
    try {
      oracle::readFlight(scratch / "trace.csv", scratch / "events.jsonl", dt_s);
      ADD_FAILURE() << "read: " << c.expected;
    } catch (const std::runtime_error& error) {
      EXPECT_THAT(error.what(), testing::HasSubstr(c.expected));
    }
  }
}

// A capsule falling at 10 m/s from 100 m, its brake chute out from 1 s to 5 s, touching down
// at 9 s and landed at 9.5 s, sampled every 0.1 s until 10 s; and a door falling beside it
// from its release at 1 s. `change` alters a sample of either vessel.
oracle::Flight descent(
    const std::function<void(const std::string&, oracle::TraceSample&)>& change = nullptr) {
  oracle::Flight f;
  f.end_s = 10;
  f.vessels = {{"Nerova", {}}, {"NerovaDoor", {}}};
  for (long step = 0; step <= 1000; step += 10) {
    for (oracle::VesselTrace& v : f.vessels) {
      oracle::TraceSample s;
      s.step = step;
      s.t_s = step * dt_s;
      // The capsule is at 90 - 10 t metres, so 20 m up at 7 s and down at 9 s; the door is at 100
      // - 10 t, down at 10 s. The clamp at zero also ends the fall speed set next.
      s.alt_m = std::max(0.0, 100 - 10 * s.t_s - (v.name == "NerovaDoor" ? 0 : 10));
      s.v_vert_m_s = s.alt_m > 0 ? -10 : 0;
      s.airspeed_m_s = -s.v_vert_m_s;
      s.lon_deg = 10;
      s.lat_deg = 20;
      if (change) change(v.name, s);
      v.samples.push_back(s);
    }
  }
  // Other tests edit these events by position: the first is the detach, the ninth the capsule's
  // landing and the last the door's touchdown, so a new event must not shift them.
  const auto event = [&](double t, const char* vessel, const char* kind,
                         std::map<std::string, std::string> fields = {}) {
    fields["event"] = kind;
    f.events.push_back({t, vessel, kind, fields});
  };
  event(1, "Nerova", "detach", {{"child", "NerovaDoor"}});
  event(1, "Nerova", "mesh_added", {{"mesh", "Nerova\\BrakeShute"}});
  event(5, "Nerova", "mesh_removed", {{"mesh", "Nerova\\BrakeShute"}});
  // Both thrusters switch at one moment, which the comparison reports as a single engines_on, and
  // likewise engines_off.
  event(8.5, "Nerova", "thruster_level", {{"thruster", "0"}, {"level", "1"}});
  event(8.5, "Nerova", "thruster_level", {{"thruster", "1"}, {"level", "1"}});
  event(9, "Nerova", "touchdown");
  event(9.2, "Nerova", "thruster_level", {{"thruster", "0"}, {"level", "0"}});
  event(9.2, "Nerova", "thruster_level", {{"thruster", "1"}, {"level", "0"}});
  event(9.5, "Nerova", "landed");
  event(9.9, "NerovaDoor", "touchdown");
  return f;
}

// Returns a reference into `checks`, which must outlive its use. An unknown id fails the test but
// still gives an empty check, static so that the reference stays valid, and the caller runs on.
const oracle::Check& checkOf(const std::vector<oracle::Check>& checks, const std::string& id) {
  for (const oracle::Check& c : checks)
    if (c.id == id) return c;
  static const oracle::Check none;
  ADD_FAILURE() << "no check " << id;
  return none;
}

TEST(Comparison, TheSameFlightPassesEveryCheckOfEveryEventAndPhase) {
  const auto checks = oracle::compareFlights(descent(), descent(), dt_s, "D@0.01");
  std::vector<std::string> ids;
  for (const oracle::Check& c : checks) {
    EXPECT_TRUE(c.passed) << c.id << ": " << c.note;
    // Event checks carry no quantity, while a phase has a check for each of several, so altitude
    // stands in for the phase and the list names it once.
    if (c.quantity.empty() || c.quantity == "altitude") ids.push_back(c.id);
  }
  // Events come first, in flight order, then the phases vessel by vessel. The ten events make
  // eight checks, since each thruster pair merges.
  EXPECT_THAT(ids, testing::ElementsAre(
                       "D@0.01/event/Nerova/NerovaDoor_off", "D@0.01/event/Nerova/BrakeShute_added",
                       "D@0.01/event/Nerova/BrakeShute_removed", "D@0.01/event/Nerova/engines_on",
                       "D@0.01/event/Nerova/touchdown", "D@0.01/event/Nerova/engines_off",
                       "D@0.01/event/Nerova/landed", "D@0.01/event/NerovaDoor/touchdown",
                       "D@0.01/Nerova/brake_chute/altitude", "D@0.01/Nerova/last_20_m/altitude",
                       "D@0.01/Nerova/on_the_ground/altitude", "D@0.01/NerovaDoor/falling/altitude",
                       "D@0.01/NerovaDoor/on_the_ground/altitude"));
  const oracle::Check& lastMetres = checkOf(checks, "D@0.01/Nerova/last_20_m/altitude");
  EXPECT_NEAR(lastMetres.from_s, 7, 1e-9);  // 20 m up
  EXPECT_EQ(lastMetres.to_s, 9);
}

TEST(Comparison, EventsWithinOneStepAndMissingOnes) {
  struct Case {
    double shift_s;
    bool passed;
  };
  // One step either way passes, two fail. In floating point 1 + 0.01 - 1 comes out slightly above
  // 0.01, so the comparison needs rounding or some slack for the first case to pass.
  for (const Case c : {Case{dt_s, true}, Case{-dt_s, true}, Case{2 * dt_s, false}}) {
    oracle::Flight sim = descent();
    sim.events[0].t_s += c.shift_s;
    const auto checks = oracle::compareFlights(descent(), sim, dt_s, "D");
    EXPECT_EQ(checkOf(checks, "D/event/Nerova/NerovaDoor_off").passed, c.passed) << c.shift_s;
  }
  oracle::Flight sim = descent();
  sim.events.pop_back();                                                   // no door touchdown
  sim.events.push_back({9.95, "Nerova", "touchdown", {}});                 // a bounce
  sim.events.push_back({9.96, "Nerova", "detach", {{"child", "Other"}}});  // only here
  const auto checks = oracle::compareFlights(descent(), sim, dt_s, "D");
  EXPECT_FALSE(checkOf(checks, "D/event/NerovaDoor/touchdown").passed);
  EXPECT_EQ(checkOf(checks, "D/event/NerovaDoor/touchdown").note, "not in the simulator");
  // The second contact is only noted on the check of the first, which still passes.
  EXPECT_EQ(checkOf(checks, "D/event/Nerova/touchdown").note, "simulator: 1 further contact");
  EXPECT_TRUE(checkOf(checks, "D/event/Nerova/touchdown").passed);
  EXPECT_EQ(checkOf(checks, "D/event/Nerova/Other_off").note, "not in nerova-sim");
}

TEST(Comparison, PhaseDifferencesAgainstTheAirAndGroundTolerances) {
  struct Case {
    const char* id;
    double from_s, to_s;  // where the simulator's altitude is off
    double offset_m;
    bool passed;
  };
  // The offsets bracket the tolerances: the limit lies between 0.04 and 0.06 m in the air and
  // between 0.06 and 0.11 m on the ground, so 0.06 m is judged by its phase.
  const Case cases[] = {
      {"D/Nerova/brake_chute/altitude", 2, 3, 0.04, true},
      {"D/Nerova/brake_chute/altitude", 2, 3, 0.06, false},
      {"D/Nerova/last_20_m/altitude", 8.5, 8.5, -0.06, false},
      {"D/Nerova/on_the_ground/altitude", 9.5, 10, 0.06, true},
      {"D/Nerova/on_the_ground/altitude", 9.5, 10, 0.11, false},
  };
  for (const Case& c : cases) {
    const auto sim = descent([&](const std::string& vessel, oracle::TraceSample& s) {
      // The 1e-9 absorbs the rounding of step * dt_s, without which a window of one sample, 8.5 to
      // 8.5, could miss it.
      if (vessel == "Nerova" && s.t_s >= c.from_s - 1e-9 && s.t_s <= c.to_s + 1e-9)
        s.alt_m += c.offset_m;
    });
    const auto checks = oracle::compareFlights(descent(), sim, dt_s, "D");
    const oracle::Check& check = checkOf(checks, c.id);
    EXPECT_EQ(check.passed, c.passed) << c.id << " " << c.offset_m;
    // The difference is signed, simulator minus nerova-sim: at 8.5 s, 4.94 - 5 = -0.06.
    EXPECT_NEAR(check.difference, c.offset_m, 1e-9) << c.id;
    EXPECT_GE(check.at_s, c.from_s - 1e-9);
  }
}

TEST(Comparison, HorizontalPositionOverTheGroundFromEachFlightsStart) {
  // 1e-6 degrees of latitude is 0.111 m; the start itself is not compared.
  const auto sim = descent([](const std::string& vessel, oracle::TraceSample& s) {
    // Starting after 4 s leaves the door's first position alone; a shift of its whole track would
    // cancel out.
    if (vessel == "NerovaDoor" && s.t_s > 4) s.lat_deg += 1e-6;
  });
  const auto checks = oracle::compareFlights(descent(), sim, dt_s, "D");
  const oracle::Check& falling = checkOf(checks, "D/NerovaDoor/falling/horizontal_position");
  EXPECT_NEAR(falling.difference, 0.1112, 1e-3);
  EXPECT_FALSE(falling.passed);
  EXPECT_TRUE(checkOf(checks, "D/Nerova/brake_chute/horizontal_position").passed);
  // The same track displaced as a whole is no difference: each is measured from its start.
  const auto shifted = descent([](const std::string&, oracle::TraceSample& s) { s.lon_deg += 1; });
  for (const oracle::Check& c : oracle::compareFlights(descent(), shifted, dt_s, "D"))
    EXPECT_TRUE(c.passed) << c.id;
}

TEST(Comparison, AVesselOrAValueMissingInTheSimulatorFails) {
  oracle::Flight sim = descent();
  sim.vessels.pop_back();
  const auto checks = oracle::compareFlights(descent(), sim, dt_s, "D");
  EXPECT_EQ(checkOf(checks, "D/NerovaDoor/falling/altitude").note, "not in the simulator");
  EXPECT_FALSE(checkOf(checks, "D/NerovaDoor/falling/altitude").passed);
  // Comparisons with NaN are false, so a bare test for exceeding the tolerance would let it pass;
  // it has to be looked for separately. The values after 3 s fall within the brake-chute phase, 1
  // s to 5 s.
  const auto nan = descent([](const std::string&, oracle::TraceSample& s) {
    if (s.t_s > 3) s.airspeed_m_s = std::nan("");
  });
  const auto nanChecks = oracle::compareFlights(descent(), nan, dt_s, "D");
  const oracle::Check& air = checkOf(nanChecks, "D/Nerova/brake_chute/airspeed");
  EXPECT_FALSE(air.passed);
  EXPECT_EQ(air.note, "not finite in one of them");
}

TEST(KnownFailures, ListVerdictsAndReport) {
  test::ScratchDir scratch;
  test::writeFile(scratch / "known.txt",
                  "# comment\n\n"
                  "D/Nerova/on_the_ground/*   the capsule bounces\n"
                  "  D/event/*/landed\tnever lands\n"
                  "D/event/Nerova/NerovaDoor_off  already mended\n");
  const auto known = oracle::readKnownFailures(scratch / "known.txt");
  ASSERT_EQ(known.size(), 3u);
  EXPECT_EQ(known[1].pattern, "D/event/*/landed");
  EXPECT_EQ(known[1].cause, "never lands");
  EXPECT_EQ(known[1].line, 4u);

  const auto sim = descent([](const std::string& vessel, oracle::TraceSample& s) {
    if (vessel == "Nerova" && s.t_s > 9.5) s.alt_m += 3;  // bounced
  });
  oracle::Flight bouncing = sim;
  bouncing.events.erase(bouncing.events.begin() + 8);  // no "landed"
  const auto checks = oracle::compareFlights(descent(), bouncing, dt_s, "D");
  using oracle::Verdict;
  // The verdict joins result and list: failed and listed is Known, passed though listed is
  // KnownPassed, passed and unlisted is Passed.
  EXPECT_EQ(oracle::verdictOf(checkOf(checks, "D/Nerova/on_the_ground/altitude"), known),
            Verdict::Known);
  EXPECT_EQ(oracle::verdictOf(checkOf(checks, "D/event/Nerova/landed"), known), Verdict::Known);
  EXPECT_EQ(oracle::verdictOf(checkOf(checks, "D/event/Nerova/NerovaDoor_off"), known),
            Verdict::KnownPassed);
  EXPECT_EQ(oracle::verdictOf(checkOf(checks, "D/event/Nerova/touchdown"), known), Verdict::Passed);

  const oracle::Report report = oracle::reportOf("D, step 0.01 s", dt_s, checks, known);
  EXPECT_EQ(report.tally.failed, 0);
  // These are the altitude on the ground and the lost landing. The listed passes counted next are
  // the door's release and three more ground quantities: 1 + 3 = 4.
  EXPECT_EQ(report.tally.known, 2);
  // The other quantities on the ground pass, though their pattern lists them.
  EXPECT_EQ(report.tally.knownPassed, 4);
  // The dashes stand for the time and difference that a missing event cannot have. Its cause is
  // number 2 because the door's release comes earlier in the table, though later in the list.
  EXPECT_THAT(report.markdown,
              testing::HasSubstr("| Nerova | landed | 9.50 | - | - | known [2] |"));
  // The causes numbered in the order the tables meet them.
  EXPECT_THAT(report.markdown, testing::HasSubstr("[1] already mended\n[2] never lands\n"
                                                  "[3] the capsule bounces\n"));

  test::writeFile(scratch / "bad.txt", "D/event/*\n");
  EXPECT_THROW(
      {
        try {
          // A pattern without a cause is refused. EXPECT_THROW discards the exception, so its
          // message is checked here and it is thrown again for the outer check to see.
          oracle::readKnownFailures(scratch / "bad.txt");
        } catch (const std::runtime_error& error) {
          EXPECT_THAT(error.what(), testing::HasSubstr("bad.txt:1: a known failure wants"));
          throw;
        }
      },
      std::runtime_error);
}

}  // namespace
