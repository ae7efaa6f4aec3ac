/*
 * Stages output so that the target is not changed before publication. The constructor picks the
 * route: a regular or absent target gets a temporary file in its own folder, while a device, a
 * FIFO or a target behind a descriptor link gets an unnamed file whose content is copied in later.
 * write gathers text, flushBuffer moves it to the staging file, finish ends the writing, and
 * publish renames or copies. SignalHold encloses the steps in which the temporary file and its
 * cleanup entry must change together.
 */
#include "sim/runtime/output_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <random>

#include "sim/runtime/host_error.h"
#include "sim/runtime/signal_cleanup.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t bufferLimit_bytes = std::size_t{1} << 16;
constexpr std::size_t copyChunk_bytes = std::size_t{1} << 16;
constexpr int maxLinkHops = 40;  // as the system's own path lookup allows
constexpr int temporaryAttempts = 100;
// ".nerova-" and 12 of 32 letters: 60 random bits, 20 bytes whatever the target's name.
constexpr const char* temporaryPrefix = ".nerova-";
constexpr int temporaryRandomLetters = 12;
constexpr const char* temporaryAlphabet = "abcdefghijklmnopqrstuvwxyz234567";
constexpr mode_t newFileMode = 0666;  // narrowed by the umask, as any new file
constexpr mode_t permissionBits = 07777;

[[noreturn]] void refuse(int error, const fs::path& target) {
  throw HostError(std::string("cannot write file: ") + std::strerror(error), target.string());
}

// A link in the process file system's descriptor folders (/proc/self/fd/3, which /dev/stdout
// and /dev/fd/3 lead to): it names an open descriptor, whatever its text says.
bool isDescriptorLink(const fs::path& link) {
  struct statfs folder {};
  // A bare name has no parent path; its link lies in the working folder.
  const fs::path parent = link.has_parent_path() ? link.parent_path() : fs::path(".");
  return ::statfs(parent.c_str(), &folder) == 0 && folder.f_type == PROC_SUPER_MAGIC;
}

// Whether following links in the last component of `target` passes a descriptor link.
bool leadsThroughADescriptor(const fs::path& target) {
  fs::path path = target;
  // /dev/stdout shows why each hop is tested: the first link lies in /dev and does not count, but
  // its text leads to a link under /proc, which does.
  for (int hop = 0; hop < maxLinkHops; ++hop) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) return false;
    if (isDescriptorLink(path)) return true;
    const fs::path next = fs::read_symlink(path, error);
    if (error) return false;
    // A relative link text counts from the link's own folder: /a/b with the text "c" leads to
    // /a/c.
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return false;
}

// Follows links in the last component until it names a file that is no link, or nothing.
fs::path followLinks(const fs::path& target) {
  fs::path path = target;
  for (int hop = 0; hop < maxLinkHops; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      // A link to nothing is no error: the new file is created where the link points.
      if (errno == ENOENT) return path;
      refuse(errno, target);
    }
    if (!S_ISLNK(info.st_mode)) return path;
    char link[PATH_MAX];
    const ssize_t size = ::readlink(path.c_str(), link, sizeof link);
    if (size < 0) refuse(errno, target);
    // readlink cuts a long text without saying so, so a full buffer may hold only part of the
    // path.
    if (static_cast<std::size_t>(size) == sizeof link) refuse(ENAMETOOLONG, target);
    const fs::path next(std::string(link, static_cast<std::size_t>(size)));
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  refuse(ELOOP, target);
}

std::string randomTemporaryName() {
  std::random_device random;
  std::string name = temporaryPrefix;
  // 32 divides the range of the generator evenly, so each letter is equally likely and carries 5
  // bits.
  for (int i = 0; i < temporaryRandomLetters; ++i) name += temporaryAlphabet[random() % 32];
  return name;
}

}  // namespace

int writeWhole(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Zero bytes for a text that is not empty is no progress; going on could loop without end.
    if (written == 0) return EIO;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

OutputFile::OutputFile(fs::path target) : target_(std::move(target)) {
  // The destructor does not run for an object whose constructor throws, so what was opened so far
  // is released here.
  try {
    struct stat info {};
    const bool exists = ::stat(target_.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) fail(errno);
    if (exists && S_ISDIR(info.st_mode))
      throw HostError("cannot write file: it is a folder", target_.string());
    // stat has followed the links, so info describes the file at the end of the chain; how the
    // chain leads there needs the second test.
    if (exists && (!S_ISREG(info.st_mode) || leadsThroughADescriptor(target_))) {
      characterDevice_ = S_ISCHR(info.st_mode);
      identity_ = {info.st_dev, info.st_ino, {}};
      openWriteThrough();
    } else {
      openStaged(exists ? &info : nullptr);
    }
  } catch (...) {
    release();
    throw;
  }
}

void OutputFile::openWriteThrough() {
  writesThrough_ = true;
  // No O_CREAT: what is there is written into, after what it holds. A FIFO waits here for its
  // reader.
  through_fd_ = ::open(target_.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
  if (through_fd_ < 0) fail(errno);
  // The target is already open, so a refusal shows before the work starts; the unnamed file
  // vanishes by itself when it is closed.
  staging_ = std::tmpfile();
  if (staging_ == nullptr) fail(errno);
}

void OutputFile::openStaged(const struct stat* given) {
  const fs::path resolved = followLinks(target_);
  struct stat existing {};
  const bool exists = ::stat(resolved.c_str(), &existing) == 0;
  // A link the system follows but its text does not lead to (a descriptor of a deleted file).
  if (given != nullptr &&
      (!exists || existing.st_dev != given->st_dev || existing.st_ino != given->st_ino))
    throw HostError("cannot write file: its link does not lead to a file that can be replaced",
                    target_.string());
  targetName_ = resolved.filename().string();
  // A path that ends in a separator has an empty file name and can only mean a folder.
  if (targetName_.empty() || targetName_ == "." || targetName_ == "..") fail(EISDIR);
  const fs::path folder = resolved.has_parent_path() ? resolved.parent_path() : fs::path(".");
  // Later steps name files relative to this descriptor, so create, rename and unlink reach the
  // same folder even if its path or the working folder changes. O_PATH needs no read permission on
  // it.
  folder_fd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd_ < 0) fail(errno);
  if (exists) {
    identity_ = {existing.st_dev, existing.st_ino, {}};
    // A rename needs write permission on the folder only, so without this test a read-only file
    // would be replaced.
    if (::faccessat(folder_fd_, targetName_.c_str(), W_OK, AT_EACCESS) != 0) fail(errno);
  } else {
    struct stat folderInfo {};
    if (::fstat(folder_fd_, &folderInfo) != 0) fail(errno);
    identity_ = {folderInfo.st_dev, folderInfo.st_ino, targetName_};
  }
  {
    SignalHold hold;  // created and registered for cleanup as one
    // Only a name already taken leads to another attempt; any other error ends the loop at once.
    for (int attempt = 0; attempt < temporaryAttempts && temporary_fd_ < 0; ++attempt) {
      temporaryName_ = randomTemporaryName();
      temporary_fd_ = ::openat(folder_fd_, temporaryName_.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, newFileMode);
      if (temporary_fd_ < 0 && errno != EEXIST) {
        const int error = errno;
        // An empty name tells release that there is nothing to unlink, so it cannot remove a file
        // that was not created here.
        temporaryName_.clear();
        fail(error);
      }
    }
    if (temporary_fd_ < 0) {
      temporaryName_.clear();
      fail(EEXIST);
    }
    cleanupSlot_ = registerTemporary(folder_fd_, temporaryName_);
  }
  // The replacement keeps the permissions of what it replaces.
  if (exists) ::fchmod(temporary_fd_, existing.st_mode & permissionBits);
}

OutputFile::~OutputFile() {
  release();
}

// Each field is reset after use, so a second call does nothing. The unlink needs folder_fd_ and
// therefore comes before that is closed.
void OutputFile::release() {
  if (temporary_fd_ >= 0) ::close(temporary_fd_);
  temporary_fd_ = -1;
  if (!published_ && !temporaryName_.empty()) {
    SignalHold hold;
    ::unlinkat(folder_fd_, temporaryName_.c_str(), 0);
    unregisterTemporary(cleanupSlot_);
  }
  temporaryName_.clear();
  cleanupSlot_ = -1;
  if (folder_fd_ >= 0) ::close(folder_fd_);
  folder_fd_ = -1;
  if (through_fd_ >= 0) ::close(through_fd_);
  through_fd_ = -1;
  if (staging_ != nullptr) std::fclose(staging_);
  staging_ = nullptr;
}

void OutputFile::fail(int error) const {
  refuse(error, target_);
}

void OutputFile::write(std::string_view text) {
  buffer_.append(text);
  // The limit is a threshold, not a cap: one long text is appended whole and then written out in
  // one go.
  if (buffer_.size() >= bufferLimit_bytes) flushBuffer();
}

void OutputFile::flushBuffer() {
  if (finished_) fail(EBADF);
  // The descriptor is used directly, past the stream's own buffer, so copyStagingThrough can read
  // everything back from it.
  const int fd = writesThrough_ ? ::fileno(staging_) : temporary_fd_;
  const int error = writeWhole(fd, buffer_);
  // Cleared even on failure: part of the text may be written already, and a repeat would double
  // it.
  buffer_.clear();
  if (error != 0) fail(error);
}

void OutputFile::finish() {
  if (finished_) return;
  flushBuffer();
  if (!writesThrough_) {
    // Some file systems report a failed write only at close, so the result counts. The descriptor
    // is forgotten either way, since Linux frees it even when close fails.
    const int closed = ::close(temporary_fd_);
    temporary_fd_ = -1;
    if (closed != 0) fail(errno);
  }
  finished_ = true;
}

void OutputFile::publish() {
  finish();
  // A repeated call does nothing, which OutputSet::commit relies on.
  if (published_) return;
  if (writesThrough_) {
    copyStagingThrough();
  } else {
    SignalHold hold;  // renamed and forgotten by the cleanup as one
    // Both names lie in one folder, so the rename is a single step on one file system and a reader
    // finds either the old file or the new one. On failure published_ stays false and release
    // removes the temporary file.
    if (::renameat(folder_fd_, temporaryName_.c_str(), folder_fd_, targetName_.c_str()) != 0)
      fail(errno);
    unregisterTemporary(cleanupSlot_);
    cleanupSlot_ = -1;
  }
  published_ = true;
}

void OutputFile::copyStagingThrough() {
  const int from = ::fileno(staging_);
  // Writing left the offset at the end, so the copy has to go back to the start.
  if (::lseek(from, 0, SEEK_SET) != 0) fail(errno);
  std::string chunk(copyChunk_bytes, '\0');
  for (;;) {
    const ssize_t got = ::read(from, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail(errno);
    if (got == 0) return;
    const int error =
        writeWhole(through_fd_, std::string_view(chunk.data(), static_cast<std::size_t>(got)));
    // What was copied before the failure stays in the target.
    if (error != 0) fail(error);
  }
}

void OutputFile::commit() {
  finish();
  publish();
}

}  // namespace sim
