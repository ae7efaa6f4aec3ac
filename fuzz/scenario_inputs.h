// Untrusted scenario text fed to the readers: one vessel's block through a module's load
// callback, or a whole file through the host's loader. Shared by the fuzz targets and by the
// regression tests that replay what they found. Each call leaves the world empty again.
#pragma once

#include <filesystem>
#include <string_view>

namespace fuzz {

// A capsule is created, reads `block` (its lines up to END) in clbkLoadStateEx through the
// host's line reader, and the host applies its own lines before clbkPostCreation; the capsule
// then flies a few frames with a visual and saves its state.
void feedCapsuleBlock(std::string_view block, const std::filesystem::path& addonRoot);

// The same for the hatch door and for the heat shield, each in turn.
void feedShellBlock(std::string_view block, const std::filesystem::path& addonRoot);

// `text` as a whole scenario file: the default line parser, ATTACHED resolution, the modules'
// load callbacks. A file the host refuses (HostError) is fine. A file it takes is flown for a
// few frames and saved, and the saved text must load again: anything else aborts.
void feedScenarioText(std::string_view text, const std::filesystem::path& addonRoot);

}  // namespace fuzz
