// Linking a child vessel to a parent's attachment point, and setting it free.
#pragma once

#include "sim/runtime/vessel_record.h"

namespace sim {

// Hangs `child` by its to-parent attachment `childLink` on the parent's child attachment
// `parentPoint`. Both must be free. The child's pose follows the parent from then on.
void attachChild(Attachment& parentPoint, Vessel& child, Attachment& childLink);

// Puts a riding child where its parent's attachment point holds it.
void placeRider(Vessel& child);
// The same after placing the riders it hangs on, up the chain of carriers.
void placeRiderWithCarriers(Vessel& child);

// Frees the child hanging on `parentPoint`. The child keeps the parent's velocity at its own
// position and gains `speed_m_s` along the parent attachment's direction; the parent gets no
// recoil.
void releaseChild(Vessel& parent, Attachment& parentPoint, double speed_m_s);

}  // namespace sim
