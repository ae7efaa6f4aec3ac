/*
 * Turns a path into the file's bytes, letting only a regular file through. readInputFile calls
 * requireRegularFile before it opens the stream, and both report trouble as a HostError that
 * carries the path and the caller's `what`.
 */
#include "sim/runtime/input_file.h"

#include <fstream>
#include <sstream>

#include "sim/runtime/host_error.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

// Why a file that is there is not one to read, or empty when it is a regular file.
std::string notRegular(fs::file_type type) {
  switch (type) {
    case fs::file_type::regular:
      return {};
    case fs::file_type::directory:
      return "it is a folder";
    case fs::file_type::fifo:
      return "it is a FIFO, not a regular file";
    case fs::file_type::character:
    case fs::file_type::block:
      return "it is a device, not a regular file";
    case fs::file_type::socket:
      return "it is a socket, not a regular file";
    default:
      return "it is not a regular file";
  }
}

}  // namespace

void requireRegularFile(const fs::path& file, const std::string& what) {
  std::error_code error;
  const fs::file_status status = fs::status(file, error);
  // Tested before `error`, because the lookup can set an error code for a missing file too, and
  // the plain reason would be lost.
  if (status.type() == fs::file_type::not_found)
    throw HostError("cannot open " + what + ": no such file", file.string());
  if (error) throw HostError("cannot open " + what + ": " + error.message(), file.string());
  const std::string reason = notRegular(status.type());
  if (!reason.empty()) throw HostError("cannot open " + what + ": " + reason, file.string());
}

std::string readInputFile(const fs::path& file, const std::string& what) {
  requireRegularFile(file, what);
  std::ifstream in(file, std::ios::binary);
  if (!in) throw HostError("cannot open " + what, file.string());
  std::ostringstream text;
  // An empty file sets the fail bit of `text`, not of `in`, so it comes back as an empty string.
  text << in.rdbuf();
  if (in.bad()) throw HostError("cannot read " + what, file.string());
  return text.str();
}

}  // namespace sim
