// Writes the add-on's mesh files into a folder: generate_meshes <folder>. Each file is written
// whole or not at all; the counts of each are printed.
#include <exception>
#include <filesystem>
#include <iostream>

#include "capsule/design_points.h"
#include "meshes/addon_meshes.h"
#include "sim/runtime/host_error.h"
#include "sim/runtime/output_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: generate_meshes FOLDER\n";
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    capsule::initDesignPoints();
    for (const meshes::AddonMesh& mesh : meshes::addonMeshes()) {
      sim::OutputFile file(folder / (mesh.name + ".msh"));
      file.write(sim::formatMesh(mesh.mesh));
      file.commit();
      std::cout << mesh.name << ".msh: " << mesh.mesh.groups.size() << " groups, "
                << sim::vertexCount(mesh.mesh) << " vertices, " << sim::triangleCount(mesh.mesh)
                << " triangles\n";
    }
    return 0;
  } catch (const sim::HostError& error) {
    std::cerr << "generate_meshes: " << error.where() << "\n";
  } catch (const std::exception& error) {
    std::cerr << "generate_meshes: " << error.what() << "\n";
  }
  return 1;
}
