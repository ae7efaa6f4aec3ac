// The replay page in a real browser: pages flown by the replay_pages fixture
// (fly_replay_pages.cmake), opened in headless Chromium at chosen moments. The tests paint
// each part in a colour of its own (the page's paint= option) and read where it is from the
// screenshot's pixels.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <ostream>
#include <sstream>
#include <stdexcept>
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

// ---- Driven as a user drives it ----

constexpr int deskWidth_px = 1280, deskHeight_px = 800;
constexpr int phoneWidth_px = 390, phoneHeight_px = 760;
constexpr double timeTolerance_s = 1e-3;

double num(const test::PageNote& note, const std::string& key) {
  const auto found = note.find(key);
  if (found == note.end()) throw std::runtime_error("no " + key + " in the page's note");
  return std::stod(found->second);
}

std::vector<double> numbers(const std::string& list) {
  std::vector<double> out;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) out.push_back(std::stod(item));
  return out;
}

std::vector<test::PageNote> drive(const std::string& fragment, const std::string& actions,
                                  int width = deskWidth_px, int height = deskHeight_px) {
  return test::drivePage(pages / "descent.html", fragment, actions, width, height);
}

// Slow motion and frame steps: a step moves to the followed vessel's next recorded moment
// and back; at x0.1 a second of playback is a tenth of a second of flight, or less.
TEST(ReplayDriven, SlowMotionAndFrameStepsMoveTheClockByLittle) {
  const auto notes = drive("#t=150",
                           "key:.;snap;key:.;snap;key:,;snap;key:Shift+.;snap;"
                           "select:#speed=0.1;click:#play;snap;wait:1000;snap");
  ASSERT_EQ(notes.size(), 6u);
  const double t1 = num(notes[0], "time"), t2 = num(notes[1], "time");
  EXPECT_GT(t1, 150);
  EXPECT_LE(t1, 150 + 0.05 + timeTolerance_s) << "to the next recorded frame";
  EXPECT_GT(t2, t1);
  EXPECT_LE(t2 - t1, 0.05 + timeTolerance_s);
  EXPECT_NEAR(num(notes[2], "time"), t1, timeTolerance_s) << "and back";
  EXPECT_NEAR(num(notes[3], "time") - t1, 1, timeTolerance_s) << "shift: one second";
  // At x0.1 the flight's clock runs at a tenth of the page's, measured by the page.
  EXPECT_EQ(notes[5].at("playing"), "true");
  EXPECT_NEAR(num(notes[5], "rate"), 0.1, 1e-9);
  const double flight_s = num(notes[5], "time") - num(notes[4], "time");
  const double page_s = (num(notes[5], "now") - num(notes[4], "now")) / 1000;
  EXPECT_GE(flight_s, 0);
  EXPECT_LE(flight_s, 0.1 * page_s + timeTolerance_s) << "over " << page_s << " s of page time";
}

// At x10 the clock runs at x10 far from events and slows to about x0.5 at one.
TEST(ReplayDriven, PlaybackSlowsNearEvents) {
  const auto far = drive("#t=150", "snap;click:#play;snap");
  EXPECT_NEAR(num(far.front(), "rate"), 10, 1e-9);
  EXPECT_EQ(far.back().at("playing"), "true");
  const auto near = drive("#t=241.6", "snap;click:#slow;snap");
  EXPECT_LT(num(near.front(), "rate"), 1);
  EXPECT_GE(num(near.front(), "rate"), 0.5);
  EXPECT_NEAR(num(near.back(), "rate"), 10, 1e-9) << "unless told not to";
}

// The event list reads as words, one line per moment, the current one marked.
TEST(ReplayDriven, EventListSaysWhatHappenedInPlainWords) {
  const auto notes = drive("#t=242", "text:#event-list li;text:#event-list li.current");
  std::string all;
  for (const auto& note : notes) all += note.at("text") + "\n";
  for (const char* words :
       {"8.94 shatch door off, brake chute out", "70.05 sbrake chute cut away, main chute out",
        "main chute cut away, 4 engines on", "capsule touchdown at \u221218.0 m/s",
        "hatch door at rest"})
    EXPECT_NE(all.find(words), std::string::npos) << words << " in\n" << all;
  EXPECT_EQ(all.find("Shute"), std::string::npos);
  EXPECT_EQ(notes.back().at("text"), "241.86 scapsule touchdown at \u221218.0 m/s");
}

// Zoom: + halves the window around the current moment, a double-click on an event zooms to
// a few seconds around it, 0 shows the whole flight again.
TEST(ReplayDriven, TimelineZoomsAroundAMoment) {
  const auto notes =
      drive("#t=241", "snap;key:+;snap;dblclick:#event-list li:nth-child(6);snap;key:0;snap");
  ASSERT_EQ(notes.size(), 4u);
  const double whole = num(notes[0], "viewTo") - num(notes[0], "viewFrom");
  EXPECT_NEAR(num(notes[1], "viewTo") - num(notes[1], "viewFrom"), whole / 2, 1e-3);
  EXPECT_LE(num(notes[1], "viewFrom"), 241);
  EXPECT_GE(num(notes[1], "viewTo"), 241);
  EXPECT_NEAR(num(notes[2], "viewFrom"), 241.86 - 2, 1e-3);
  EXPECT_NEAR(num(notes[2], "viewTo"), 241.86 + 2, 1e-3);
  EXPECT_NEAR(num(notes[3], "viewTo") - num(notes[3], "viewFrom"), whole, 1e-3);
}

// Marks stay apart: one per moment, none closer than a finger's breadth of a mark, even for
// the last second and a half of the capsule's descent.
TEST(ReplayDriven, EventMarksStayApartWhereEventsCrowd) {
  constexpr double minGap_px = 10;
  for (const auto& [width, height] :
       {std::pair{deskWidth_px, deskHeight_px}, std::pair{phoneWidth_px, phoneHeight_px}}) {
    SCOPED_TRACE(width);
    const std::vector<double> xs =
        numbers(drive("#t=0", "snap", width, height).front().at("marks"));
    EXPECT_EQ(xs.size(), 11u) << "one mark per moment";
    for (std::size_t i = 1; i < xs.size(); ++i) EXPECT_GE(xs[i] - xs[i - 1], minGap_px);
  }
}

// An address typed into the open page is obeyed; the address follows playback.
TEST(ReplayDriven, TheAddressAndThePageFollowEachOther) {
  const auto typed = drive("#t=30", "snap;hash:#t=100&follow=NerovaShield;snap");
  EXPECT_NEAR(num(typed[1], "time"), 100, timeTolerance_s);
  EXPECT_EQ(typed[1].at("follow"), "NerovaShield");
  const auto played = drive("", "wait:1500;snap");
  const std::string hash = played.front().at("hash");
  ASSERT_EQ(hash.rfind("#t=", 0), 0u) << hash;
  EXPECT_GT(std::stod(hash.substr(3)), 1) << "the address moved on with the clock";
}

// The camera keeps the user's angle when another vessel is followed, and near the ground it
// goes no lower than eye level, without keeping the lift once the vessel is high again.
TEST(ReplayDriven, TheCameraKeepsItsAngleAcrossSwitchesAndTheGround) {
  const auto notes = drive(
      "#t=100", "snap;select:#follow=1;snap;select:#follow=0;hash:#t=260;snap;hash:#t=100;snap");
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[1].at("follow"), "NerovaDoor");
  EXPECT_NEAR(num(notes[1], "elevation"), num(notes[0], "elevation"), 0.5);
  EXPECT_GE(num(notes[2], "cameraY"), 0.3 - 1e-3) << "eye level over the ground";
  EXPECT_NEAR(num(notes[3], "elevation"), num(notes[0], "elevation"), 0.5) << "not left tilted";
}

// The grids follow what the camera looks at: around the door where it lands 130 m away.
TEST(ReplayDriven, TheGroundGridFollowsTheCamera) {
  constexpr double withinOneSquare_m = 10;
  const auto notes = drive("#t=900&follow=NerovaDoor", "snap");
  const std::vector<double> grid = numbers(notes.front().at("grid"));
  const std::vector<double> target = numbers(notes.front().at("target"));
  ASSERT_EQ(grid.size(), 2u);
  ASSERT_EQ(target.size(), 3u);
  EXPECT_GT(std::hypot(target[0], target[2]), 50) << "the door lands far from the origin";
  EXPECT_LE(std::abs(grid[0] - target[0]), withinOneSquare_m);
  EXPECT_LE(std::abs(grid[1] - target[2]), withinOneSquare_m);
}

// Each vessel has its label, and labels do not cover one another where vessels crowd; the
// scale bar lies below the followed vessel and is as long as it says at its distance.
TEST(ReplayDriven, LabelsStayApartAndTheScaleBarMeasuresAtTheVessel) {
  const auto notes = drive("#t=241.7", "boxes:.vessel-label;snap;boxes:#scale-bar");
  ASSERT_EQ(notes.size(), 5u);
  std::vector<std::array<double, 4>> shown;
  for (std::size_t i = 0; i < 3; ++i)
    if (notes[i].at("shown") == "1")
      shown.push_back(
          {num(notes[i], "x"), num(notes[i], "y"), num(notes[i], "w"), num(notes[i], "h")});
  EXPECT_GE(shown.size(), 2u) << "the capsule and the shield, close together";
  for (std::size_t i = 0; i < shown.size(); ++i)
    for (std::size_t j = i + 1; j < shown.size(); ++j) {
      const auto& a = shown[i];
      const auto& b = shown[j];
      EXPECT_FALSE(a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] &&
                   b[1] < a[1] + a[3]);
    }
  const test::PageNote& bar = notes[4];
  EXPECT_GT(num(bar, "w"), 20);
  EXPECT_GT(num(bar, "y"), deskHeight_px / 4) << "below the vessel, not in a corner";
  const std::array<double, 4> b{num(bar, "x"), num(bar, "y"), num(bar, "w"), num(bar, "h")};
  for (const auto& a : shown)
    EXPECT_FALSE(a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] &&
                 b[1] < a[1] + a[3])
        << "the scale bar covers a label";
}

// The telemetry chart's cursor stands at the current moment of the timeline's window, and
// the readout gives the speeds over the ground and through the air.
TEST(ReplayDriven, TelemetryCursorStandsAtTheCurrentMoment) {
  const auto notes = drive("#t=100", "boxes:#telemetry;snap;text:#ro-gs;text:#ro-as;text:#ro-q");
  ASSERT_EQ(notes.size(), 5u);
  const test::PageView view =
      test::openPage(pages / "descent.html", "#t=100", deskWidth_px, deskHeight_px);
  const double left = num(notes[0], "x"), width = num(notes[0], "w");
  const double from = num(notes[1], "viewFrom"), to = num(notes[1], "viewTo");
  // The lanes start after the names and ranges, and end 4 px short of the canvas's edge.
  constexpr double lanesLeft_px = 156, lanesRightMargin_px = 4;
  const double expectedX =
      left + lanesLeft_px +
      (100 - from) / (to - from) * (width - lanesLeft_px - lanesRightMargin_px);
  // The chart is the bottom of the page: its lanes fill the last hundred pixels or so.
  const test::Rgb cursor{0xd0, 0x02, 0x1b};
  long onCursor = 0;
  for (int y = deskHeight_px - 120; y < deskHeight_px - 10; ++y)
    for (int dx = -2; dx <= 2; ++dx) {
      const test::Rgb p = view.image.at(static_cast<int>(std::lround(expectedX)) + dx, y);
      onCursor += std::abs(p.r - cursor.r) < 40 && p.g < 60 && p.b < 80;
    }
  EXPECT_GE(onCursor, 80) << "a red line down the chart at x " << expectedX;
  for (std::size_t i = 2; i < 5; ++i) EXPECT_NE(notes[i].at("text"), "-");
}

// A phone: no sideways scrolling, a timeline as wide as the screen, controls a finger hits.
TEST(ReplayDriven, APhoneGetsAWideSliderAndLargeControls) {
  constexpr double fingertip_px = 44;
  const auto notes = drive("#t=100", "snap;boxes:#slider;boxes:#play;boxes:#forward;boxes:#speed",
                           phoneWidth_px, phoneHeight_px);
  ASSERT_EQ(notes.size(), 5u);
  EXPECT_LE(num(notes[0], "scrollWidth"), num(notes[0], "width"));
  EXPECT_GE(num(notes[1], "w"), 0.85 * phoneWidth_px);
  for (std::size_t i = 2; i < 5; ++i) {
    EXPECT_GE(num(notes[i], "h"), fingertip_px);
    EXPECT_GE(num(notes[i], "w"), fingertip_px);
    EXPECT_LE(num(notes[i], "x") + num(notes[i], "w"), phoneWidth_px);
  }
}

// High above the ground, a line in the followed vessel's colour runs from it down to the
// ground (its drop line, and its path): blue pixels straight under the capsule, over the ground.
TEST(ReplayDriven, ADropLineRunsFromTheVesselDownToTheGround) {
  const auto notes = drive("#t=100", "boxes:.vessel-label");
  const double labelX = num(notes.front(), "x"), labelY = num(notes.front(), "y");
  constexpr double labelOffset_px = 14;  // a label starts this far right of and above its vessel
  const int x = static_cast<int>(std::lround(labelX - labelOffset_px));
  const int below = static_cast<int>(labelY + labelOffset_px) + 40;
  const test::PageView view =
      test::openPage(pages / "descent.html", "#t=100", deskWidth_px, deskHeight_px);
  long blueRows = 0, rows = 0;
  for (int y = below; y < below + 100 && y < deskHeight_px; ++y, ++rows) {
    bool blue = false;
    for (int dx = -3; dx <= 3; ++dx) {
      const test::Rgb p = view.image.at(x + dx, y);
      blue = blue || (p.b > p.g && p.b > p.r + 30);  // blue over the green ground
    }
    blueRows += blue;
  }
  EXPECT_GE(blueRows, rows * 8 / 10) << "at x " << x << " from y " << below;
}

}  // namespace
