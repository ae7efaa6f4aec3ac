// Linking a child vessel to a parent's attachment point, and setting it free.
#pragma once

#include "sim/runtime/vessel_record.h"

namespace sim {

// Hangs `child` by its to-parent attachment `childLink` on the parent's child attachment
// `parentPoint`. Both must be free. The child's pose follows the parent from then on.
void attachChild(Attachment& parentPoint, Vessel& child, Attachment& childLink);

// Puts a riding child where its parent's attachment point holds it. A rider moves with its
// parent's centre of gravity, without the parent's rotation term, and turns with it.
void placeRider(Vessel& child);
// The same after placing the riders it hangs on, up the chain of carriers.
void placeRiderWithCarriers(Vessel& child);
// Within a frame: sets the rider's new state (nextBody) on its parent's new state, after the
// carriers up the chain.
void placePendingRiderWithCarriers(Vessel& child);

// Frees the child hanging on `parentPoint`. The child gets the velocity of its own point in
// the parent's motion at the frame's start, plus `speed_m_s` along the parent attachment's
// direction; the parent gets no recoil. Within a frame (from clbkPostStep) the child starts
// again from its frame-start position in the global frame, with its new attitude: Earth has
// moved on by its orbital velocity times the frame meanwhile, and `earthShift_planet` (that
// motion, reversed) puts the child where that position lies from Earth's centre now.
void releaseChild(Vessel& parent, Attachment& parentPoint, double speed_m_s,
                  const Eigen::Vector3d& earthShift_planet = Eigen::Vector3d::Zero());

}  // namespace sim
