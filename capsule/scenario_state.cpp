// The capsule's scenario state: its 18 keys, read from and written to its block of a scenario
// file, and the assembly of its mesh set after a load.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "capsule/capsule_vessel.h"
#include "capsule/design_points.h"
#include "host/oapi.h"

namespace capsule {
namespace {

enum class Conversion { text, integer, real };

// One scenario key and the field it fills: a mesh-name slot, an integer field or an angle.
struct ScenarioKey {
  const char* key;
  Conversion conversion;
  int nameSlot;
  int CapsuleVessel::*integer;
  double CapsuleVessel::*real;
};

constexpr ScenarioKey textKey(const char* key, MeshSlot slot) {
  return {key, Conversion::text, slot, nullptr, nullptr};
}
constexpr ScenarioKey integerKey(const char* key, int CapsuleVessel::*field) {
  return {key, Conversion::integer, -1, field, nullptr};
}
constexpr ScenarioKey realKey(const char* key, double CapsuleVessel::*field) {
  return {key, Conversion::real, -1, nullptr, field};
}

// Both the order in which a line is tested and the order in which the keys are saved.
constexpr ScenarioKey scenarioKeys[] = {
    textKey("MESHNAME", bodyMesh),
    textKey("DOORMESHNAME", doorMesh),
    textKey("SHUTENAME01", mainCanopyMesh),
    textKey("SHUTENAME02", brakeCanopyMesh),
    integerKey("FAR", &CapsuleVessel::visualActive),
    integerKey("MESHCOUNT", &CapsuleVessel::meshCount),
    integerKey("SHUTEDOOR", &CapsuleVessel::doorJettisoned),
    integerKey("BRAKESHUTE", &CapsuleVessel::brakeChuteDeployed),
    integerKey("BRAKESHUTESEP", &CapsuleVessel::brakeChuteReleased),
    integerKey("BSINDEX", &CapsuleVessel::brakeChuteMeshIndex),
    realKey("PSIBS", &CapsuleVessel::brakeChutePsi),
    realKey("PHIBS", &CapsuleVessel::brakeChutePhi),
    integerKey("MAINSHUTE", &CapsuleVessel::mainChuteDeployed),
    integerKey("MAINSHUTESEP", &CapsuleVessel::mainChuteReleased),
    integerKey("MSINDEX", &CapsuleVessel::mainChuteMeshIndex),
    realKey("PSIMS", &CapsuleVessel::mainChutePsi),
    realKey("PHIMS", &CapsuleVessel::mainChutePhi),
    integerKey("SEPARATED", &CapsuleVessel::separated),
};

// "%s" with a width of one less than the field: a longer word is cut to 254 characters.
constexpr const char* meshNameFormat = "%254s";
static_assert(meshNameSize == 255, "meshNameFormat's width is meshNameSize - 1");

// True when `line` begins with `key`, letter case ignored, comparing exactly the key's length.
bool beginsWithKey(const char* line, const char* key) {
  for (; *key != '\0'; ++line, ++key) {
    if (*line == '\0') return false;
    const int a = std::tolower(static_cast<unsigned char>(*line));
    const int b = std::tolower(static_cast<unsigned char>(*key));
    if (a != b) return false;
  }
  return true;
}

// Scans the value that follows the key into the key's field; a value that does not scan
// leaves the field as it was.
void readValue(CapsuleVessel& capsule, const ScenarioKey& key, const char* value) {
  switch (key.conversion) {
    case Conversion::text:
      std::sscanf(value, meshNameFormat, capsule.meshNames[key.nameSlot]);
      break;
    case Conversion::integer:
      std::sscanf(value, "%i", &(capsule.*key.integer));
      break;
    case Conversion::real: {
      float angle = 0;
      if (std::sscanf(value, "%f", &angle) == 1) capsule.*key.real = angle;
      break;
    }
  }
}

// The host's writers take their text as char* and only read it.
char* hostText(const char* text) {
  return const_cast<char*>(text);
}

void writeValue(CapsuleVessel& capsule, const ScenarioKey& key, FILEHANDLE scn) {
  switch (key.conversion) {
    case Conversion::text:
      oapiWriteScenario_string(scn, hostText(key.key), capsule.meshNames[key.nameSlot]);
      break;
    case Conversion::integer:
      oapiWriteScenario_int(scn, hostText(key.key), capsule.*key.integer);
      break;
    case Conversion::real:
      oapiWriteScenario_float(scn, hostText(key.key), capsule.*key.real);
      break;
  }
}

// Loads the four templates in slot order, then adds the body, the door and each canopy that is
// to be shown (index above 0, chute not released), brake before main. Each offset is the
// design offset taken into the vessel frame at this moment.
void assembleMeshes(CapsuleVessel& capsule) {
  for (int slot = 0; slot < 4; ++slot)
    capsule.meshTemplates[slot] = oapiLoadMeshGlobal(capsule.meshNames[slot]);
  capsule.AddMesh(capsule.meshTemplates[bodyMesh]);
  capsule.meshCount = 0;
  const VECTOR3 doorOffset = toVesselFrame(designPoints.doorMeshOffset);
  capsule.AddMesh(capsule.meshTemplates[doorMesh], &doorOffset);
  ++capsule.meshCount;
  if (capsule.brakeChuteMeshIndex > 0 && capsule.brakeChuteReleased == 0) {
    const VECTOR3 brakeOffset = toVesselFrame(designPoints.brakeChuteMeshOffset);
    capsule.brakeChuteMeshIndex =
        static_cast<int>(capsule.AddMesh(capsule.meshTemplates[brakeCanopyMesh], &brakeOffset));
  }
  if (capsule.mainChuteMeshIndex > 0 && capsule.mainChuteReleased == 0) {
    const VECTOR3 mainOffset = toVesselFrame(designPoints.mainChuteMeshOffset);
    capsule.mainChuteMeshIndex =
        static_cast<int>(capsule.AddMesh(capsule.meshTemplates[mainCanopyMesh], &mainOffset));
  }
}

}  // namespace

void CapsuleVessel::clbkLoadStateEx(FILEHANDLE scn, void* status) {
  char* line = nullptr;
  while (oapiReadScenario_nextline(scn, line)) {
    for (const ScenarioKey& key : scenarioKeys)
      if (beginsWithKey(line, key.key)) readValue(*this, key, line + std::strlen(key.key));
    ParseScenarioLineEx(line, status);
  }
  assembleMeshes(*this);
}

void CapsuleVessel::clbkSaveState(FILEHANDLE scn) {
  VESSEL2::clbkSaveState(scn);
  for (const ScenarioKey& key : scenarioKeys) writeValue(*this, key, scn);
}

}  // namespace capsule
