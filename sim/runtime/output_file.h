// A file that appears whole or not at all. A regular target (or one not there yet) is written
// under a temporary name in its folder, created exclusively with an unpredictable name and never
// through a link, and renamed over the target only when complete; a link to a target is followed
// to the file it names. A target that is not a regular file (a device, a FIFO), or that is reached
// through a link to a process's descriptor (/dev/fd/3), is never replaced: what is written is
// held in an unnamed temporary file and written through into the target, after what it holds,
// when it is published.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace sim {

// What a target names: the file itself when it exists, its folder and name when it does not
// yet. Two spellings of one file (relative and absolute, through a link, a hard link) compare
// equal.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // empty for a file that exists
  bool operator==(const FileIdentity&) const = default;
};

class OutputFile {
 public:
  // Throws HostError, with the system's reason, when the target cannot be written: its folder
  // is missing or not writable, it is a folder, a device that cannot be opened.
  explicit OutputFile(std::filesystem::path target);
  ~OutputFile();  // drops what was staged unless it was published
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Buffers `text` and writes out every 64 KiB. Throws HostError with the system's reason
  // when writing out fails, so that a full disk ends the work at once.
  void write(std::string_view text);

  const std::filesystem::path& target() const { return target_; }
  const FileIdentity& identity() const { return identity_; }
  // The target is written into, not replaced: a device, a FIFO, a descriptor's file.
  bool writesThrough() const { return writesThrough_; }
  bool isCharacterDevice() const { return characterDevice_; }

  // Writes out and closes what is staged; nothing is replaced yet. Throws HostError with the
  // system's reason (No space left on device).
  void finish();
  // Puts the finished content in place: renamed over a regular target, written into any other.
  // Throws HostError with the system's reason.
  void publish();
  // finish() and publish().
  void commit();

 private:
  void openStaged(const struct stat* existing);
  void openWriteThrough();
  void flushBuffer();
  void copyStagingThrough();
  void release();
  [[noreturn]] void fail(int error) const;

  std::filesystem::path target_;
  FileIdentity identity_;
  bool writesThrough_ = false;
  bool characterDevice_ = false;
  bool finished_ = false;
  bool published_ = false;
  std::string buffer_;
  // A regular target: its folder, the temporary file's name and descriptor, and its slot in
  // the signal cleanup table.
  int folder_fd_ = -1;
  std::string targetName_;
  std::string temporaryName_;
  int temporary_fd_ = -1;
  int cleanupSlot_ = -1;
  // A target written through: its descriptor, and the unnamed file holding the content.
  int through_fd_ = -1;
  std::FILE* staging_ = nullptr;
};

// Writes all of `text` to `fd`, retrying short writes. Returns 0, or the system's error number.
int writeWhole(int fd, std::string_view text);

}  // namespace sim
