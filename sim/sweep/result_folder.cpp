/*
 * Prepares the folder that results go into and replaces an earlier sweep's results with new ones.
 * ResultFolder makes the missing folders and removes them again in its destructor unless keep()
 * was called. ResultFiles registers its outputs and refuses a folder whose files of result names
 * have no sweep's manifest beside them; commit() puts the new files in and only then deletes the
 * earlier ones not written this time.
 */
#include "sim/sweep/result_folder.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "sim/runtime/host_error.h"
#include "sim/runtime/input_file.h"

namespace sim::cli {
namespace {

namespace fs = std::filesystem;

bool isFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// Looks at the link itself, so a dangling symbolic link counts as there. A path that cannot be
// examined counts as missing.
bool isThere(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

bool startsWithMark(const fs::path& manifest) {
  requireRegularFile(manifest, "sweep manifest");
  std::ifstream in(manifest, std::ios::binary);
  std::string start(std::char_traits<char>::length(manifestMark), '\0');
  // A file shorter than the mark makes the read fail, which counts as no match.
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  return in && start == manifestMark;
}

// A folder holds a sweep's results when its manifest is one a sweep wrote; one without a
// manifest may hold other files, but none of a result's name.
void refuseForeignFiles(const fs::path& dir) {
  const fs::path manifest = dir / manifestFile;
  if (isThere(manifest)) {
    if (!startsWithMark(manifest))
      throw HostError(
          "this sweep.txt is not a sweep's manifest: nothing was flown; give --out a "
          "folder without it",
          manifest.string());
    return;
  }
  for (const std::string& name : sweepResultFiles)
    if (isThere(dir / name))
      throw HostError("the folder holds " + name +
                          " but no sweep's manifest, so the file is not a sweep's and is kept: "
                          "nothing was flown; give --out a folder without it",
                      (dir / name).string());
}

}  // namespace

ResultFolder::ResultFolder(const std::string& dir) : dir_(dir) {
  if (dir.empty()) throw HostError("want --out DIR for the results");
  // Walks up to the nearest path that is there: for a/b/c with only a present it gathers a/b/c and
  // a/b, reversed below so that parents are made first.
  std::vector<fs::path> missing;
  for (fs::path at = dir_; !at.empty() && !isThere(at); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  std::reverse(missing.begin(), missing.end());
  for (const fs::path& folder : missing) {
    std::error_code error;
    if (!fs::create_directory(folder, error) && error) {
      const std::string reason = error.message();
      // The destructor does not run when the constructor throws, so the folders made so far are
      // removed here.
      removeMade();
      throw HostError("cannot create the output folder: " + reason, folder.string());
    }
    made_.push_back(folder);
  }
  if (!isFolder(dir_)) throw HostError("cannot use the output folder: it is not a folder", dir);
}

ResultFolder::~ResultFolder() {
  removeMade();
}

void ResultFolder::removeMade() {
  // Goes innermost first, as a folder is empty only once the one inside it is gone.
  for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) {
    std::error_code error;
    fs::remove(*folder, error);  // only an empty folder goes
  }
  made_.clear();
}

ResultFiles::ResultFiles(const fs::path& dir, const std::vector<std::string>& names)
    : dir_(dir), names_(names) {
  outputs_.guardStream(STDOUT_FILENO, "stdout");
  outputs_.guardStream(STDERR_FILENO, "stderr");
  for (const std::string& name : names_) files_[name] = &outputs_.add(name, dir_ / name);
  refuseForeignFiles(dir_);
}

void ResultFiles::commit() {
  outputs_.commit();
  for (const std::string& name : sweepResultFiles) {
    if (std::ranges::find(names_, name) != names_.end()) continue;
    std::error_code error;
    // A file that is not there gives no error; a real failure is thrown when the new results are
    // already in.
    fs::remove(dir_ / name, error);
    if (error)
      throw HostError("cannot remove the earlier sweep's " + name + ": " + error.message(),
                      (dir_ / name).string());
  }
}

}  // namespace sim::cli
