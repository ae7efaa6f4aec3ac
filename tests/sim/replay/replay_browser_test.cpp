// The replay page in a real browser: pages flown by the replay_pages fixture
// (fly_replay_pages.cmake), opened in headless Chromium at chosen moments. The tests paint
// each part in a colour of its own (the page's paint= option) and read where it is from the
// screenshot's pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "tests/sim/replay/browser_shot.h"
#include "tests/support/scratch_files.h"

namespace {

namespace fs = std::filesystem;

const fs::path pages = NEROVA_REPLAY_PAGES;

constexpr int shotWidth_px = 800, shotHeight_px = 600;
constexpr int colourTolerance = 40;  // per channel: flat colours, no light, no smoothing
constexpr long partSeen_px = 30;     // fewer pixels than this: the part is not on screen
constexpr double maxCanopyTilt_deg = 10;
constexpr std::size_t pageBudget_bytes = 5'000'000;

const test::Rgb capsuleColour{255, 0, 0}, brakeColour{0, 255, 0}, mainColour{0, 0, 255};
// The ground is half see-through: on the white background it shows pale, and a part behind
// it shows its colour mixed half and half with the ground's.
const test::Rgb groundSeen{255, 255, 128};
const test::Rgb capsuleBelowGround{255, 128, 0};
const std::string paintFragment =
    "&paint=capsule:ff0000,brakeshute:00ff00,mainshute:0000ff,ground:ffff00";

double tiltFromUp_deg(double dx, double dy) {
  return std::atan2(std::abs(dx), -dy) * 180 / std::numbers::pi;
}

std::string consoleText(const test::PageView& view) {
  std::string text;
  for (const auto& line : view.console) text += line + "\n";
  return text;
}

TEST(ReplayPage, DefaultDescentIsOneOfflineFileUnderBudget) {
  const std::string page = test::readFile(pages / "descent.html");
  EXPECT_LT(page.size(), pageBudget_bytes);
  for (const char* fetch : {"<script src", "<link", "<img", "@import", "url("})
    EXPECT_EQ(page.find(fetch), std::string::npos) << "the page fetches with " << fetch;
}

struct Moment {
  double t_s;
  const char* name;
  const test::Rgb* canopy;  // the canopy that must be out, or none
  std::vector<const test::Rgb*> absent;
};

void PrintTo(const Moment& moment, std::ostream* out) {
  *out << moment.name;
}

class ReplayMoment : public testing::TestWithParam<Moment> {};

TEST_P(ReplayMoment, ShowsTheCapsuleAndItsCanopyWhereTheFlightHasThem) {
  const Moment& moment = GetParam();
  const test::PageView view =
      test::openPage(pages / "descent.html", "#t=" + std::to_string(moment.t_s) + paintFragment,
                     shotWidth_px, shotHeight_px);
  EXPECT_TRUE(view.console.empty()) << consoleText(view);
  const test::Blob capsule = test::blobOf(view.image, capsuleColour, colourTolerance);
  const test::Blob buried = test::blobOf(view.image, capsuleBelowGround, colourTolerance);
  EXPECT_GE(capsule.count + buried.count, partSeen_px) << "no capsule on screen";
  for (const test::Rgb* colour : moment.absent)
    EXPECT_LT(test::blobOf(view.image, *colour, colourTolerance).count, partSeen_px)
        << "a canopy that is not out is on screen";
  if (moment.canopy == nullptr) return;
  const test::Blob canopy = test::blobOf(view.image, *moment.canopy, colourTolerance);
  ASSERT_GE(canopy.count, partSeen_px) << "no canopy on screen";
  EXPECT_LT(canopy.centreY, capsule.centreY) << "the canopy is not above the capsule";
  // The lines meet at the riser point, the canopy's lowest pixels; the axis runs from there
  // to the middle of what is painted.
  const double tilt_deg =
      tiltFromUp_deg(canopy.centreX - canopy.lowestX, canopy.centreY - canopy.maxY);
  EXPECT_LT(tilt_deg, maxCanopyTilt_deg);
}

INSTANTIATE_TEST_SUITE_P(DefaultDescent, ReplayMoment,
                         testing::Values(Moment{30, "BrakeChute", &brakeColour, {&mainColour}},
                                         Moment{100, "MainChute", &mainColour, {&brakeColour}},
                                         Moment{
                                             255, "Landed", nullptr, {&brakeColour, &mainColour}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReplayMoment, LandedCapsuleIsSeenAgainstTheGround) {
  const test::PageView view =
      test::openPage(pages / "descent.html", "#t=255" + paintFragment, shotWidth_px, shotHeight_px);
  test::Blob capsule = test::blobOf(view.image, capsuleColour, colourTolerance);
  const test::Blob buried = test::blobOf(view.image, capsuleBelowGround, colourTolerance);
  if (buried.count > capsule.count) capsule = buried;
  ASSERT_GE(capsule.count, partSeen_px);
  // Just outside the capsule, on every side: ground, not sky.
  const int margin_px = 6;
  const std::pair<int, int> around[] = {
      {capsule.minX - margin_px, (capsule.minY + capsule.maxY) / 2},
      {capsule.maxX + margin_px, (capsule.minY + capsule.maxY) / 2},
      {(capsule.minX + capsule.maxX) / 2, capsule.minY - margin_px},
      {(capsule.minX + capsule.maxX) / 2, capsule.maxY + margin_px}};
  for (const auto& [x, y] : around) {
    ASSERT_TRUE(x >= 0 && y >= 0 && x < view.image.width && y < view.image.height);
    const test::Rgb p = view.image.at(x, y);
    EXPECT_TRUE(std::abs(p.r - groundSeen.r) <= colourTolerance &&
                std::abs(p.g - groundSeen.g) <= colourTolerance &&
                std::abs(p.b - groundSeen.b) <= colourTolerance)
        << "at " << x << "," << y << ": " << p.r << " " << p.g << " " << p.b;
  }
}

struct PlainPage {
  const char* page;
  const char* fragment;
  const char* name;
};

void PrintTo(const PlainPage& plain, std::ostream* out) {
  *out << plain.page << plain.fragment;
}

class ReplayPlainPage : public testing::TestWithParam<PlainPage> {};

// As a user opens it: panels, light and ground. The console stays empty, and what the page
// draws is not only the sky.
TEST_P(ReplayPlainPage, OpensWithoutConsoleErrors) {
  const PlainPage& plain = GetParam();
  const test::PageView view =
      test::openPage(pages / plain.page, plain.fragment, shotWidth_px, shotHeight_px);
  EXPECT_TRUE(view.console.empty()) << consoleText(view);
  const test::Rgb sky = view.image.at(shotWidth_px / 2, 2);
  EXPECT_LT(test::blobOf(view.image, sky, 8).count, long{shotWidth_px} * shotHeight_px * 9 / 10)
      << "nothing drawn";
}

INSTANTIATE_TEST_SUITE_P(Pages, ReplayPlainPage,
                         testing::Values(PlainPage{"descent.html", "", "DescentPlaying"},
                                         PlainPage{"descent.html", "#t=60&follow=NerovaDoor",
                                                   "FollowingTheDoor"},
                                         PlainPage{"quiet.html", "", "NoEvents"},
                                         PlainPage{"lone.html", "#t=1", "OneVessel"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReplayPlainPageAlone, OneVesselIsDrawnFromItsMesh) {
  const test::PageView view = test::openPage(pages / "lone.html", "#t=1&paint=reentryshield:ff0000",
                                             shotWidth_px, shotHeight_px);
  EXPECT_TRUE(view.console.empty()) << consoleText(view);
  EXPECT_GE(test::blobOf(view.image, capsuleColour, colourTolerance).count, partSeen_px);
}

}  // namespace
