// libFuzzer entry: each input is fed to fuzz::feedShellBlock with the build's add-on tree.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/scenario_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::feedShellBlock(std::string_view(reinterpret_cast<const char*>(data), size),
                       NEROVA_FUZZ_ADDON_DIR);
  return 0;
}
