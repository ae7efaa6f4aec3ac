// A jettisoned shell: the parachute-hatch door or the heat shield, flying as a vessel of its
// own once the capsule has let it go. A shell is passive: it describes its size, mass, ground
// contact and its attachment to the capsule, shows the one mesh named in its scenario block and
// saves that name back. Everything it does not set keeps the host's defaults.
//
// Ownership: the host owns the object between ovcInit and ovcExit. Every handle held here
// belongs to the host and is never released by the shell; destroying a shell calls nothing at
// the host.
#pragma once

#include "host/handles.h"
#include "host/vessel.h"

namespace shell {

inline constexpr int meshNameSize = 256;  // bytes of meshName, terminator included

// Computes the process-wide touchdown points 2 and 3 of this build's shell from the degree
// factor. Called once at module load, before the host can create a shell.
void initTouchdownPoints();

class ShellVessel final : public VESSEL2 {
 public:
  // Passes both values unchanged to VESSEL2; the shell starts with null handles and no name.
  ShellVessel(OBJHANDLE hVessel, int flightModel);
  ShellVessel(const ShellVessel&) = delete;
  ShellVessel& operator=(const ShellVessel&) = delete;

  // Once, right after creation. Ignores cfg. Sets, in this order: size, empty mass, surface
  // friction, the three touchdown points, and the to-parent attachment "Capsule", whose handle
  // is kept in attachCapsule.
  void clbkSetClassCaps(FILEHANDLE cfg) override;

  // Whenever the host writes a scenario: the host's own lines first, then "MESHNAME" with
  // meshName. The host owns scn.
  void clbkSaveState(FILEHANDLE scn) override;

  // Once, for a shell that comes from a scenario. Reads the whole block, keeping the mesh name
  // from its "MESHNAME" lines (the last one wins) and handing every line, with status
  // unchanged, to the host's parser. After the block, loads the named mesh into meshTemplate
  // and adds it with no offset. A name longer than 255 characters is cut to its first 255; a
  // block that names no mesh leaves meshName empty, and then no mesh is loaded or added. The
  // host owns scn and status.
  void clbkLoadStateEx(FILEHANDLE scn, void* status) override;

  // Every step. A shell has no logic over time: does nothing.
  void clbkPostStep(double simt, double simdt, double mjd) override;

  // When a visual is made: with a reference count of 1 or less it becomes the shell's visual;
  // with 2 or more the stored one stays. vis belongs to the host.
  void clbkVisualCreated(VISHANDLE vis, int refcount) override;

  // When a visual is dropped: forgets it if it is the stored one, whatever the count.
  void clbkVisualDestroyed(VISHANDLE vis, int refcount) override;

  VISHANDLE visual = nullptr;                // the shell's current visual; null when none
  MESHHANDLE meshTemplate = nullptr;         // loaded from meshName by clbkLoadStateEx
  ATTACHMENTHANDLE attachCapsule = nullptr;  // hangs the shell on the capsule
  char meshName[meshNameSize] = {};          // scenario key "MESHNAME"; empty until loaded
};

}  // namespace shell
