// A file that appears whole or not at all: written under a temporary name in the target's
// folder and renamed over the target only when complete.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace sim {

class OutputFile {
 public:
  // Throws HostError when the temporary file cannot be created.
  explicit OutputFile(std::filesystem::path target);
  ~OutputFile();  // drops the temporary file unless commit() succeeded
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::ofstream& stream() { return stream_; }
  void write(const std::string& text) { stream_ << text; }
  // Flushes, closes and renames over the target. Throws HostError on failure.
  void commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::ofstream stream_;
  bool committed_ = false;
};

}  // namespace sim
