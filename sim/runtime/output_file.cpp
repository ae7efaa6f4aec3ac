#include "sim/runtime/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/runtime/host_error.h"

namespace sim {
namespace {

// "cannot write file", with the system's reason when it gave one.
std::string cannotWrite(int error) {
  std::string message = "cannot write file";
  if (error != 0) message += std::string(": ") + std::strerror(error);
  return message;
}

}  // namespace

OutputFile::OutputFile(std::filesystem::path target) : target_(std::move(target)) {
  std::error_code error;
  if (std::filesystem::is_directory(target_, error))
    throw HostError("cannot write file: it is a folder", target_.string());
  temporary_ = target_;
  temporary_ += ".tmp" + std::to_string(::getpid());
  errno = 0;
  stream_.open(temporary_, std::ios::binary | std::ios::trunc);
  if (!stream_) throw HostError(cannotWrite(errno), target_.string());
}

OutputFile::~OutputFile() {
  if (committed_) return;
  stream_.close();
  std::error_code ignored;
  std::filesystem::remove(temporary_, ignored);
}

void OutputFile::commit() {
  errno = 0;
  stream_.flush();
  const bool written = static_cast<bool>(stream_);
  stream_.close();
  const int writeError = errno;
  std::error_code error;
  if (written && !stream_.fail()) std::filesystem::rename(temporary_, target_, error);
  if (!written || stream_.fail()) throw HostError(cannotWrite(writeError), target_.string());
  if (error) throw HostError(cannotWrite(error.value()), target_.string());
  committed_ = true;
}

}  // namespace sim
