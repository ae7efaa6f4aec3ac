/*
 * Runs Chromium once per page as a child process and turns what it leaves on disk into data.
 * openPage builds the command line, runAndWait blocks until the browser exits with its stderr
 * captured in a log, and then readPng and consoleMessages parse the screenshot and that log.
 * blobOf works afterwards on the decoded pixels alone, reading them through Screenshot::at.
 * Failures to start, finish or decode surface as std::runtime_error.
 */
#include "tests/sim/replay/browser_shot.h"

#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "tests/support/scratch_files.h"

extern char** environ;

namespace test {
namespace {

// Page time given to the scripts before the screenshot (virtual time: it passes as fast as
// the page allows).
constexpr int pageTimeBudget_ms = 3000;

// Takes the words by value because argv needs mutable char pointers; these point into the strings,
// so the vector must stay unchanged until the spawn. Returns the exit code, or -1 when a signal
// ended the child.
int runAndWait(std::vector<std::string> words, const std::string& errFile) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number directly instead of setting errno.
  if (spawned != 0) throw std::runtime_error("cannot run " + words[0] + ": install chromium");
  int status = 0;
  // A signal arriving in this process can interrupt the wait, so EINTR means wait again.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("cannot wait for the browser");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Screenshot readPng(const std::string& file) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, file.c_str()) == 0)
    throw std::runtime_error("no screenshot at " + file);
  // Must be set before PNG_IMAGE_SIZE, which computes the buffer from the format: three bytes a
  // pixel here, whatever the file holds.
  png.format = PNG_FORMAT_RGB;
  Screenshot shot;
  shot.width = static_cast<int>(png.width);
  shot.height = static_cast<int>(png.height);
  shot.rgb.resize(PNG_IMAGE_SIZE(png));
  // Row stride 0 packs rows without padding, which the index arithmetic in Screenshot::at relies
  // on.
  if (png_image_finish_read(&png, nullptr, shot.rgb.data(), 0, nullptr) == 0)
    throw std::runtime_error("unreadable screenshot " + file);
  return shot;
}

// Console lines as the browser logs them: ...:CONSOLE:<line>] "<message>", source: ...
// The GPU's own driver notices (a screenshot reading pixels back) are the browser's.
std::vector<std::string> consoleMessages(const std::string& log) {
  std::vector<std::string> messages;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    // Only the first line of a multi-line message carries the marker, so its continuation lines
    // are dropped.
    if (line.find(":CONSOLE") == std::string::npos) continue;
    if (line.find("GL Driver Message") != std::string::npos) continue;
    // Without a ']' the find gives npos, npos + 1 wraps to 0 and the line is kept whole.
    messages.push_back(line.substr(line.find(']') + 1));
  }
  return messages;
}

}  // namespace

// No range check: x and y must lie inside the image. At width 800, pixel (2, 1) starts at byte
// (800 + 2) * 3 = 2406.
Rgb Screenshot::at(int x, int y) const {
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x)) *
                        3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

PageView openPage(const std::filesystem::path& page, const std::string& fragment, int width,
                  int height) {
  ScratchDir profile;
  const std::string shot = profile / "shot.png";
  const std::string log = profile / "browser.log";
  std::vector<std::string> words = {
      NEROVA_CHROMIUM, "--headless", "--disable-gpu", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      "--user-data-dir=" + (profile / "profile"),
      // software WebGL: SwiftShader through ANGLE, as on a machine without a GPU
      "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--hide-scrollbars",
      "--window-size=" + std::to_string(width) + "," + std::to_string(height),
      "--virtual-time-budget=" + std::to_string(pageTimeBudget_ms), "--screenshot=" + shot,
      "--enable-logging=stderr", "--v=0",
      "file://" + std::filesystem::absolute(page).string() + fragment};
  // The browser refuses to start its sandbox as root.
  if (geteuid() == 0) words.insert(words.begin() + 1, "--no-sandbox");
  const int exitCode = runAndWait(words, log);
  if (exitCode != 0)
    throw std::runtime_error("the browser failed (" + std::to_string(exitCode) +
                             "): " + readFile(log));
  return {readPng(shot), consoleMessages(readFile(log))};
}

// With no match, count and centre stay 0 and the box stays inverted (minX = width, maxX = -1), so
// check count before using the rest.
Blob blobOf(const Screenshot& image, Rgb colour, int tolerance) {
  Blob blob;
  blob.minX = image.width;
  blob.minY = image.height;
  double sumX = 0, sumY = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const Rgb p = image.at(x, y);
      if (std::abs(p.r - colour.r) > tolerance || std::abs(p.g - colour.g) > tolerance ||
          std::abs(p.b - colour.b) > tolerance)
        continue;
      ++blob.count;
      sumX += x;
      sumY += y;
      blob.minX = std::min(blob.minX, x);
      blob.maxX = std::max(blob.maxX, x);
      blob.minY = std::min(blob.minY, y);
      // Must come before maxY is updated. Only the first match on a new row passes, so lowestX
      // ends as the leftmost match of the lowest row: of (5, 9) and (6, 9), it is 5.
      if (y > blob.maxY) blob.lowestX = x;
      blob.maxY = std::max(blob.maxY, y);
    }
  if (blob.count > 0) {
    blob.centreX = sumX / static_cast<double>(blob.count);
    blob.centreY = sumY / static_cast<double>(blob.count);
  }
  return blob;
}

}  // namespace test
