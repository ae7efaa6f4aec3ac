/*
 * Builds the listings as text: meshListing returns one mesh as a string, and printVesselMeshes
 * streams each vessel's slots and nests that string under the slots that hold a mesh. Names and
 * labels pass through terminalText, so control characters in them show as escapes and cannot break
 * the layout.
 */
#include "sim/outputs/mesh_listing.h"

#include <ostream>

#include "sim/outputs/listing_text.h"
#include "sim/outputs/terminal_text.h"

namespace sim::cli {
namespace {

std::string colour(const MeshColour& c) {
  return listingNumber(c.r) + " " + listingNumber(c.g) + " " + listingNumber(c.b) + " " +
         listingNumber(c.a);
}

std::string materialName(const MeshData& mesh, int material) {
  // Material numbers in a group count from 1, with 0 for no entry in the list, so number 3 reads
  // materials[2]. A number must not exceed the size of the list.
  if (material == 0) return "0 (plain white)";
  return std::to_string(material) + " \"" + terminalText(mesh.materials[material - 1].name) + "\"";
}

}  // namespace

std::string meshListing(const MeshData& mesh, const std::string& indent) {
  std::string text = indent + "groups: " + std::to_string(mesh.groups.size()) + ", vertices " +
                     std::to_string(vertexCount(mesh)) + ", triangles " +
                     std::to_string(triangleCount(mesh)) + "\n";
  for (std::size_t i = 0; i < mesh.groups.size(); ++i) {
    const MeshGroup& group = mesh.groups[i];
    text += indent + "  " + std::to_string(i) + "  " +
            (group.label.empty() ? std::string("(no label)") : terminalText(group.label)) +
            "  material " + materialName(mesh, group.material) + "  vertices " +
            std::to_string(group.vertices.size()) + "  triangles " +
            std::to_string(group.triangles.size()) + "\n";
  }
  const MeshBounds box = boundsOf(mesh);
  // Without a vertex there are no bounds to show, so box.empty is tested before min and max are
  // read.
  text += indent + "bounding box: " +
          (box.empty ? std::string("none (no vertex)")
                     : listingVector(box.min) + " to " + listingVector(box.max) + " m") +
          "\n";
  text += indent + "materials: " + std::to_string(mesh.materials.size()) + "\n";
  for (std::size_t i = 0; i < mesh.materials.size(); ++i) {
    const MeshMaterial& m = mesh.materials[i];
    // Printed as i + 1 to match the numbers that the group lines show.
    text += indent + "  " + std::to_string(i + 1) + "  \"" + terminalText(m.name) + "\"  diffuse " +
            colour(m.diffuse) + "  ambient " + colour(m.ambient) + "  specular " +
            colour(m.specular) + " power " + listingNumber(m.specularPower) + "  emissive " +
            colour(m.emissive) + "\n";
  }
  return text;
}

void printVesselMeshes(const Simulation& simulation, std::ostream& out) {
  for (const auto& vessel : simulation.vessels()) {
    out << terminalText(vessel->name) << " (" << terminalText(vessel->className)
        << "): " << vessel->meshes.size() << " mesh slot(s)\n";
    for (std::size_t i = 0; i < vessel->meshes.size(); ++i) {
      const MeshSlot& slot = vessel->meshes[i];
      out << "  slot " << i << "  ";
      // Free slots are listed too, so that the printed index stays the slot's index in the vessel.
      // This test and the next come before the lines that read slot.mesh.
      if (!slot.used) {
        out << "free\n";
        continue;
      }
      if (slot.mesh == nullptr) {
        out << "shows nothing (no mesh loaded)\n";
        continue;
      }
      out << terminalText(slot.mesh->name) << "  " << terminalText(slot.mesh->file) << "  offset "
          << (slot.hasOffset ? listingVector(slot.offset) + " m" : std::string("none")) << "\n"
          << meshListing(slot.mesh->data, "    ");
    }
  }
}

}  // namespace sim::cli
