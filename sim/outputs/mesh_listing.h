// What `nerova-sim inspect` shows of meshes: per mesh its groups (label, material, vertex and
// triangle counts), totals, bounding box and materials; for a scenario, each vessel's mesh
// slots with the mesh each shows.
#pragma once

#include <iosfwd>
#include <string>

#include "sim/runtime/mesh_file.h"
#include "sim/runtime/simulation.h"

namespace sim::cli {

// The listing of one mesh, each line indented by `indent`.
std::string meshListing(const MeshData& mesh, const std::string& indent = "");

// Every vessel of the simulation with its mesh slots: index, name, file, offset and the
// listing of the mesh it shows; a slot whose mesh could not be loaded shows nothing.
void printVesselMeshes(const Simulation& simulation, std::ostream& out);

}  // namespace sim::cli
