// Each vessel's rest on the ground in one flight: landed within 20 s of its first touchdown,
// never faster than it arrived, its lowest touchdown point never more than 1 m up; on small
// flights made in the test.
#include "oracle/compare/ground_rest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

namespace {

constexpr double radius_m = 6371010;
constexpr double pointDrop_m = 0.5;  // the touchdown points, below the centre of gravity
const oracle::TouchdownPoints points = {
    {{0, 0, -pointDrop_m}, {1, 0, -pointDrop_m}, {0, 1, -pointDrop_m}}};

// A vessel falling at 5 m/s onto the ground at 10 s, sliding on at 2 m/s for 2 s, then still
// and landed at 20 s; sampled every 0.5 s to 40 s, upright over the planet's +z axis (its
// attitude turns its +z away from the planet). `change` alters a sample.
oracle::Flight landing(const std::function<void(oracle::TraceSample&)>& change = nullptr,
                       double landed_s = 20) {
  oracle::Flight f;
  f.end_s = 40;
  f.vessels = {{"Shell", {}}};
  const double sqrtHalf = std::sqrt(0.5);
  for (int i = 0; i <= 80; ++i) {
    oracle::TraceSample s;
    s.step = i * 50;
    s.t_s = i * 0.5;
    s.alt_m = std::max(pointDrop_m, pointDrop_m + 5 * (10 - s.t_s));
    s.v_vert_m_s = s.t_s < 10 ? -5 : 0;
    s.groundSpeed_m_s = s.t_s < 10 ? 5 : s.t_s < 12 ? 2 : 0;
    s.pos_planet_m = {0, 0, radius_m + s.alt_m};
    s.att = {sqrtHalf, 0, 0, sqrtHalf};  // a quarter turn about the vertical
    s.landed = s.t_s >= landed_s;
    if (change) change(s);
    f.vessels[0].samples.push_back(s);
  }
  f.events.push_back({10, "Shell", "touchdown", {{"event", "touchdown"}}});
  if (landed_s <= f.end_s) f.events.push_back({landed_s, "Shell", "landed", {{"event", "landed"}}});
  return f;
}

oracle::Rest restOf(const oracle::Flight& flight) {
  const std::vector<oracle::Rest> rests = oracle::restOf(flight, {{"Shell", points}});
  EXPECT_EQ(rests.size(), 1u);
  return rests.empty() ? oracle::Rest{} : rests[0];
}

TEST(GroundRest, ALandingThatSettlesPasses) {
  const oracle::Rest r = restOf(landing());
  EXPECT_EQ(r.touchdown_s, 10);
  EXPECT_EQ(r.arrival_m_s, 5);
  ASSERT_TRUE(r.landedAfter_s.has_value());
  EXPECT_EQ(*r.landedAfter_s, 10);
  EXPECT_EQ(r.fastestAfter_m_s, 2);
  ASSERT_TRUE(r.highestAfter_m.has_value());
  EXPECT_NEAR(*r.highestAfter_m, 0, 1e-6);  // the points on the ground, however it is turned
  EXPECT_TRUE(r.passed());
  EXPECT_THAT(oracle::restTable("the simulator", {r}),
              testing::HasSubstr("| Shell | 10.00 | 5.00 | 10.00 | 2.00 | 0.00 | ok |"));
}

TEST(GroundRest, EachWayOfNotSettlingFails) {
  struct Case {
    const char* what;
    oracle::Flight flight;
  };
  const Case cases[] = {
      {"landed 20.5 s after touchdown", landing(nullptr, 30.5)},
      {"never landed", landing(nullptr, 50)},
      {"faster after touchdown than on arrival", landing([](oracle::TraceSample& s) {
         if (s.t_s == 15) s.groundSpeed_m_s = 5.5;
       })},
      {"its points 1.5 m up after touchdown", landing([](oracle::TraceSample& s) {
         if (s.t_s == 15) {
           s.alt_m += 1.5;
           s.pos_planet_m[2] += 1.5;
         }
       })},
      {"tipped over, its points 0.5 m above a centre of gravity 1 m up",
       landing([](oracle::TraceSample& s) {
         if (s.t_s != 15) return;
         s.att = {0, 1, 0, 0};  // half a turn about x: the points up
         s.alt_m = 1;
       })},
  };
  for (const Case& c : cases) EXPECT_FALSE(restOf(c.flight).passed()) << c.what;
}

TEST(GroundRest, WithoutPointsOrAFirstTouchdownThereIsNothingToPass) {
  const std::vector<oracle::Rest> rests = oracle::restOf(landing(), {});
  ASSERT_EQ(rests.size(), 1u);
  EXPECT_FALSE(rests[0].highestAfter_m.has_value());
  EXPECT_FALSE(rests[0].passed()) << "a rise it cannot measure is not a pass";
  oracle::Flight noTouchdown = landing();
  noTouchdown.events.clear();
  EXPECT_TRUE(oracle::restOf(noTouchdown, {{"Shell", points}}).empty());
}

TEST(GroundRest, TouchdownPointsAreThreeTriples) {
  const oracle::TouchdownPoints p = oracle::parseTouchdownPoints("0,-0.6,-0.7;-1,2,3;4,5.5,6");
  EXPECT_EQ(p[0][1], -0.6);
  EXPECT_EQ(p[2][1], 5.5);
  for (const char* bad : {"", "1,2,3;4,5,6", "1,2,3;4,5,6;7,8", "1,2,3;4,5,6;7,8,9;1,2,3",
                          "1,2,3;4,x,6;7,8,9", "1 2 3;4,5,6;7,8,9"})
    EXPECT_THROW(oracle::parseTouchdownPoints(bad), std::runtime_error) << bad;
}

}  // namespace
