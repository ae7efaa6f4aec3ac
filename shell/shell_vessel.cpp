#include "shell/shell_vessel.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "host/oapi.h"
#include "module/module_frame.h"
#include "shell/shell_config.h"

namespace shell {
namespace {

// The row this plug-in is built with; the build defines exactly one of the two names.
#if defined(NEROVA_SHELL_SHUTE_DOOR)
constexpr const ShellConfig& config = shuteDoorConfig;
#elif defined(NEROVA_SHELL_REENTRY_SHIELD)
constexpr const ShellConfig& config = reentryShieldConfig;
#else
#error "build a shell with NEROVA_SHELL_SHUTE_DOOR or NEROVA_SHELL_REENTRY_SHIELD defined"
#endif

// The shell's scenario key. Not const, because the host's writers take their texts as char*;
// never written.
char meshNameKey[] = "MESHNAME";
constexpr int meshNameKeyLength = sizeof meshNameKey - 1;  // 8: the characters compared

// The attachment id by which the capsule knows a shell.
constexpr char capsuleAttachmentId[] = "Capsule";

constexpr VECTOR3 touchdownPoint1{0, -1, config.touchdownZ};
// Computed at load; zero until then. Constant-initialised, so the load hook may fill them
// before any dynamic initialiser of the library has run.
VECTOR3 touchdownPoint2{};
VECTOR3 touchdownPoint3{};

// True when the first `length` characters of line equal key, in any letter case. Stops at the
// line's terminator, so a short line is never read past its end.
bool matchesKey(const char* line, const char* key, int length) {
  for (int i = 0; i < length; ++i) {
    const int a = std::tolower(static_cast<unsigned char>(line[i]));
    const int b = std::tolower(static_cast<unsigned char>(key[i]));
    if (a != b) return false;
  }
  return true;
}

// Reads the first blank-delimited word of value into meshName. With no word there, meshName
// keeps its value. A word longer than 255 characters is cut to its first 255: the width below
// is meshNameSize - 1, leaving room for the terminator.
void readMeshName(const char* value, char (&meshName)[meshNameSize]) {
  static_assert(meshNameSize == 256, "the scan width 255 must be meshNameSize - 1");
  std::sscanf(value, "%255s", meshName);
}

}  // namespace

void initTouchdownPoints() {
  const double azimuth = sideTouchdownAzimuth_deg * module::radPerDegree;
  touchdownPoint2 = VECTOR3{-std::cos(azimuth), std::sin(azimuth), config.touchdownZ};
  touchdownPoint3 = VECTOR3{std::cos(azimuth), std::sin(azimuth), config.touchdownZ};
}

ShellVessel::ShellVessel(OBJHANDLE hVessel, int flightModel) : VESSEL2(hVessel, flightModel) {}

void ShellVessel::clbkSetClassCaps(FILEHANDLE /*cfg*/) {
  SetSize(shellSize_m);
  SetEmptyMass(config.emptyMass);
  SetSurfaceFrictionCoeff(frictionCoeffLng, frictionCoeffLat);
  SetTouchdownPoints(touchdownPoint1, touchdownPoint2, touchdownPoint3);
  attachCapsule = CreateAttachment(true, config.attachPos, config.attachDir, config.attachRot,
                                   capsuleAttachmentId, false);
}

void ShellVessel::clbkSaveState(FILEHANDLE scn) {
  VESSEL2::clbkSaveState(scn);
  oapiWriteScenario_string(scn, meshNameKey, meshName);
}

// A block that names no mesh leaves meshName empty; such a shell then shows no mesh at all,
// rather than asking the host for a mesh with an empty name.
void ShellVessel::clbkLoadStateEx(FILEHANDLE scn, void* status) {
  char* line = nullptr;
  while (oapiReadScenario_nextline(scn, line)) {
    if (matchesKey(line, meshNameKey, meshNameKeyLength))
      readMeshName(line + meshNameKeyLength, meshName);
    ParseScenarioLineEx(line, status);
  }
  if (meshName[0] == '\0') return;
  meshTemplate = oapiLoadMeshGlobal(meshName);
  AddMesh(meshTemplate, nullptr);
}

void ShellVessel::clbkPostStep(double /*simt*/, double /*simdt*/, double /*mjd*/) {}

void ShellVessel::clbkVisualCreated(VISHANDLE vis, int refcount) {
  if (refcount <= 1) visual = vis;
}

void ShellVessel::clbkVisualDestroyed(VISHANDLE vis, int /*refcount*/) {
  if (vis == visual) visual = nullptr;
}

}  // namespace shell
