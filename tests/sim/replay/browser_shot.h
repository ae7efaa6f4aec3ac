// Opens a page in headless Chromium with software WebGL, as a user's browser would show it,
// and reads back the screenshot's pixels and what the page wrote to its console.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // row by row, top row first
  Rgb at(int x, int y) const;
};

struct PageView {
  Screenshot image;
  std::vector<std::string> console;  // the page's console messages, the browser's own left out
};

// Loads `page` with the address fragment `fragment` ("#t=30") in a window of the given size,
// lets its scripts run for a few seconds of page time, and takes the screenshot. Throws
// std::runtime_error when the browser cannot be run or leaves no screenshot.
PageView openPage(const std::filesystem::path& page, const std::string& fragment, int width,
                  int height);

// The pixels of one colour, within `tolerance` per channel.
struct Blob {
  long count = 0;
  double centreX = 0, centreY = 0;  // px, y downwards
  int minX = 0, maxX = -1, minY = 0, maxY = -1;
  int lowestX = 0;  // x of a pixel on the lowest row (largest y)
};
Blob blobOf(const Screenshot& image, Rgb colour, int tolerance);

}  // namespace test
