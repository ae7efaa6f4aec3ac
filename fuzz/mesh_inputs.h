// Untrusted mesh file text fed to the host's mesh parser. Shared by the fuzz target and by the
// regression tests that replay what it found.
#pragma once

#include <string_view>

namespace fuzz {

// `text` as a mesh file. A file the parser refuses (HostError) is fine. A mesh it takes is
// turned, shifted and scaled as a visual's copy is, and its written text must read back to
// the same text: anything else aborts.
void feedMeshText(std::string_view text);

}  // namespace fuzz
