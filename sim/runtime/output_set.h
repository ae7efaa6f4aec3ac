// The files one run writes, opened together before the work and committed together after it:
// when one of them cannot be written, none replaces its target.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/runtime/output_file.h"

namespace sim {

class OutputSet {
 public:
  // Opens the output named `option` ("--save"). Throws HostError when the target cannot be
  // written, or when it is the file of an output or stream named before ("--save and --trace
  // name the same file"). Outputs may share a character device (a null device, a terminal):
  // each is written into it whole, in turn.
  OutputFile& add(const std::string& option, const std::filesystem::path& target);
  // Names the file that this process's descriptor `fd` writes to (stdout), when it is a
  // regular file, so that no output is its file. The streams themselves may share one file
  // (`> log 2>&1`).
  void guardStream(int fd, const std::string& name);

  // Finishes every file, writes those written through into their targets, then renames the
  // others over theirs. Throws HostError, with the system's reason, at the first that fails;
  // the files renamed by then are those before it in that order.
  void commit();

 private:
  struct Named {
    std::string option;
    std::string target;
    FileIdentity identity;
    bool shareable = false;
    bool stream = false;  // stdout or stderr, which may share a file with each other
  };
  void refuseShared(const Named& candidate) const;

  std::vector<Named> names_;
  std::vector<std::unique_ptr<OutputFile>> files_;
};

}  // namespace sim
