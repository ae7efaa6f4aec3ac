// The folder a sweep or a merge writes its results into. It is made when missing, and the
// folders made for it are removed again when the command is refused before its results are
// in. Its results are opened before any work, so that a folder that cannot take them is
// refused first; and they replace only what a sweep wrote before: a folder that holds a file
// of one of their names, but no manifest a sweep wrote, is refused with the user's files kept.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sim/runtime/output_set.h"
#include "sim/sweep/sweep_files.h"

namespace sim::cli {

// Every file a sweep or a merge may write into its folder, whichever it writes this time: a
// folder without a manifest may hold none of them, and those not written this time are
// removed once the others are in.
inline const std::vector<std::string> sweepResultFiles = {manifestFile, runsFile, "summary.txt",
                                                          "footprint.svg", "sensitivity.svg"};

class ResultFolder {
 public:
  // Makes `dir` and any missing parent. Throws HostError with the system's reason when it
  // cannot, or when `dir` is empty or names something that is not a folder.
  explicit ResultFolder(const std::string& dir);
  ~ResultFolder();  // removes the folders it made, unless kept, each only if it is empty
  ResultFolder(const ResultFolder&) = delete;
  ResultFolder& operator=(const ResultFolder&) = delete;

  const std::filesystem::path& path() const { return dir_; }
  void keep() { made_.clear(); }

 private:
  void removeMade();

  std::filesystem::path dir_;
  std::vector<std::filesystem::path> made_;  // outermost first
};

// The results of one sweep or merge in a folder: the files named, of sweepResultFiles.
class ResultFiles {
 public:
  // Refuses a folder with a file of a result's name but no sweep's manifest, or with a
  // manifest no sweep wrote; then opens each file named, and refuses one that stdout or
  // stderr writes into (`sweep --out d > d/summary.txt`). Throws HostError naming the file.
  ResultFiles(const std::filesystem::path& dir, const std::vector<std::string>& names);

  OutputFile& at(const std::string& name) { return *files_.at(name); }
  // Commits every file, all or none, then removes the results of an earlier sweep that this
  // one does not write, so that no summary of another sweep stays beside this one's table.
  void commit();

 private:
  std::filesystem::path dir_;
  std::vector<std::string> names_;
  OutputSet outputs_;
  std::map<std::string, OutputFile*> files_;
};

}  // namespace sim::cli
