/*
 * Searches a vessel's attachments and adds up its present mass.
 */
#include "sim/runtime/vessel_record.h"

namespace sim {

Attachment* Vessel::attachmentById(const std::string& id, bool toParent) const {
  // Among duplicates the first in list order wins; the vessel keeps ownership.
  for (const auto& att : attachments)
    if (att->toParent == toParent && att->id == id) return att.get();
  return nullptr;
}

double Vessel::totalMass_kg() const {
  double mass = caps.emptyMass_kg;
  for (const auto& tank : tanks) mass += tank->mass_kg;
  return mass;
}

}  // namespace sim
