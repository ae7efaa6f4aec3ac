// libFuzzer entry: each input is fed to fuzz::feedMeshText.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/mesh_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::feedMeshText(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
