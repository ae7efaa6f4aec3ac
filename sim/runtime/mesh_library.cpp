/*
 * Turns a mesh name into a file below the mesh folder, and that file into a template shared by
 * later requests. loadMeshTemplate looks the name up in a registry under its mutex; on a miss
 * readTemplate has locateMesh build the path, parses the file and reports a failure through warn.
 * The outcome is stored either way, so a name that failed returns null later without another read
 * or message. Entries are not erased here, which keeps the returned pointers valid.
 */
#include "sim/runtime/mesh_library.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "sim/runtime/host_error.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::vector<std::string> partsOf(std::string_view name) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : name) {
    if (c == '\\' || c == '/') {
      // Empty pieces are dropped: "a//b" gives a and b, and a leading separator leaves no trace,
      // so locateMesh tests for it on the name itself.
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

bool hasDriveLetter(std::string_view name) {
  return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

// `part` in `folder`: the exact spelling when it exists, else the one entry whose name
// matches without regard to letter case (the first in name order if several do).
fs::path entryIn(const fs::path& folder, const std::string& part) {
  std::error_code error;
  if (fs::exists(folder / part, error)) return folder / part;
  std::vector<fs::path> matches;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (lowerCase(entry.path().filename().string()) == lowerCase(part))
      matches.push_back(entry.path());
  // With no match the spelling asked for goes on, so that the caller's message names it.
  if (matches.empty()) return folder / part;
  return *std::min_element(matches.begin(), matches.end());
}

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<Mesh>> byKey;  // null: found wanting
  int nextSerial = 0;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

std::unique_ptr<Mesh> readTemplate(const fs::path& meshesDir, std::string_view name,
                                   const std::function<void(const std::string&)>& warn) {
  const MeshLocation where = locateMesh(meshesDir, name);
  if (where.file.empty()) {
    warn("mesh " + quotedToken(name) + " not opened: " + where.refusal);
    return nullptr;
  }
  std::error_code error;
  if (!fs::is_regular_file(where.file, error)) {
    warn("mesh not found: " + where.file.string());
    return nullptr;
  }
  auto mesh = std::make_unique<Mesh>();
  try {
    mesh->data = readMeshFile(where.file);
  } catch (const HostError& fault) {
    warn(fault.where());
    return nullptr;
  }
  if (mesh->data.groups.empty()) {
    warn("mesh not found: " + where.file.string() + " (it holds no group)");
    return nullptr;
  }
  // The first request's spelling stays, also for later requests in another letter case.
  mesh->name = name;
  mesh->file = where.file.string();
  return mesh;
}

}  // namespace

MeshLocation locateMesh(const fs::path& meshesDir, std::string_view name) {
  const std::vector<std::string> parts = partsOf(name);
  // This comes before name.front(), which needs a name that is not empty.
  if (parts.empty()) return {{}, "the name is empty"};
  if (name.front() == '\\' || name.front() == '/' || hasDriveLetter(name))
    return {{}, "an absolute path leaves the Meshes folder"};
  for (const std::string& part : parts)
    if (part == "..") return {{}, "'..' leaves the Meshes folder"};
  fs::path file = meshesDir;
  for (std::size_t i = 0; i < parts.size(); ++i)
    file = entryIn(file, i + 1 == parts.size() ? parts[i] + ".msh" : parts[i]);
  return {file, {}};
}

Mesh* loadMeshTemplate(const fs::path& meshesDir, std::string_view name,
                       const std::function<void(const std::string&)>& warn) {
  Registry& r = registry();
  // Held through the read as well, so two threads cannot load one name twice; warn runs under it
  // and must not call back into this function.
  std::lock_guard lock(r.mutex);
  // The NUL keeps folder and name apart: "a" with "bc" and "ab" with "c" would otherwise share a
  // key.
  std::string key = meshesDir.string() + '\0' + lowerCase(name);
  std::replace(key.begin(), key.end(), '\\', '/');
  auto found = r.byKey.find(key);
  if (found != r.byKey.end()) return found->second.get();
  std::unique_ptr<Mesh> mesh = readTemplate(meshesDir, name, warn);
  if (mesh) mesh->serial = r.nextSerial++;
  return r.byKey.emplace(key, std::move(mesh)).first->second.get();
}

}  // namespace sim
