// The files the replay page is assembled from, built into the tool so that it writes a page
// that needs nothing else: the 3D library (three.js, from the system's packaged copy) and its
// orbit camera control, and the page's own markup, style and script (sim/replay/web/), whose
// parts run in the order of replayScripts().
#pragma once

#include <array>
#include <string_view>

namespace sim::cli::assets {

extern const std::string_view threeJs;
extern const std::string_view orbitControlsJs;
extern const std::string_view replayHtml;
extern const std::string_view replayCss;
extern const std::string_view replayFlightJs;
extern const std::string_view replaySceneJs;
extern const std::string_view replayCameraJs;
extern const std::string_view replayTimelineJs;
extern const std::string_view replayTelemetryJs;
extern const std::string_view replayJs;

// The page's script parts, each after those it uses; the last one starts the page.
inline std::array<std::string_view, 6> replayScripts() {
  return {replayFlightJs,   replaySceneJs,     replayCameraJs,
          replayTimelineJs, replayTelemetryJs, replayJs};
}

}  // namespace sim::cli::assets
