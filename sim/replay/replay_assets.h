// The files the replay page is assembled from, built into the tool so that it writes a page
// that needs nothing else: the 3D library (three.js, from the system's packaged copy) and its
// orbit camera control, and the page's own markup, style and script (sim/replay/web/).
#pragma once

#include <string_view>

namespace sim::cli::assets {

extern const std::string_view threeJs;
extern const std::string_view orbitControlsJs;
extern const std::string_view replayHtml;
extern const std::string_view replayCss;
extern const std::string_view replayJs;

}  // namespace sim::cli::assets
