/*
 * Collects output in a temporary file next to the target and renames it over the target on commit,
 * so a run that stops early leaves an existing target as it was.
 */
#include "sim/cli/output_file.h"

#include <unistd.h>

#include "sim/runtime/host_error.h"

namespace sim::cli {

OutputFile::OutputFile(std::filesystem::path target) : target_(std::move(target)) {
  temporary_ = target_;
  temporary_ += ".tmp" + std::to_string(::getpid());
  stream_.open(temporary_, std::ios::binary | std::ios::trunc);
  if (!stream_) throw HostError("cannot write file", target_.string());
}

OutputFile::~OutputFile() {
  if (committed_) return;
  stream_.close();
  // The error_code form reports a failure without throwing, as a destructor must.
  std::error_code ignored;
  std::filesystem::remove(temporary_, ignored);
}

void OutputFile::commit() {
  stream_.flush();
  const bool written = static_cast<bool>(stream_);
  stream_.close();
  std::error_code error;
  if (written && !stream_.fail()) std::filesystem::rename(temporary_, target_, error);
  if (!written || stream_.fail() || error) throw HostError("cannot write file", target_.string());
  committed_ = true;
}

}  // namespace sim::cli
