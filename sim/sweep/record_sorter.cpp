/*
 * Sorts fixed-width records in bounded memory by spilling sorted chunks to unlinked temporary
 * files and merging them. add() fills a buffer and spills it when full; sort() either sorts the
 * buffer in place, when nothing was spilled, or spills the rest and merges the chunks into one
 * file. Cursors then read from the buffer or from that file, so sort() must come after the last
 * add() and before the first read, and the sorter must outlive its cursors.
 */
#include "sim/sweep/record_sorter.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <queue>
#include <string>
#include <system_error>
#include <utility>

#include "sim/runtime/host_error.h"

namespace sim::cli {
namespace {

constexpr std::size_t readBlockBytes = 64 * 1024;

[[noreturn]] void fail(const char* what) {
  throw HostError(std::string("cannot ") + what +
                  " a temporary file for sorting: " + std::strerror(errno));
}

// A NaN is neither less nor greater, so it would pass as equal to everything and break the strict
// order that std::sort and the merge rely on.
bool recordLess(const double* a, const double* b, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    if (a[i] < b[i]) return true;
    if (b[i] < a[i]) return false;
  }
  return false;
}

void writeAll(std::FILE* file, const double* values, std::size_t count) {
  if (count != 0 && std::fwrite(values, sizeof(double), count, file) != count) fail("write");
}

// Reads records [from, from + count) of a file of `width`-wide records into `into`.
void readRecords(int fd, std::size_t width, std::uint64_t from, std::size_t count,
                 std::vector<double>& into) {
  // pread takes its own offset and leaves the descriptor's position alone, so several cursors can
  // share one file. Record 4096 of width 2 starts at byte 4096 * 2 * 8 = 65536.
  into.resize(count * width);
  const std::size_t bytes = into.size() * sizeof(double);
  std::size_t done = 0;
  auto* out = reinterpret_cast<char*>(into.data());
  while (done < bytes) {
    const ssize_t got = ::pread(fd, out + done, bytes - done,
                                static_cast<off_t>(from * width * sizeof(double) + done));
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      // End of file sets no errno, and fail() reports errno, so a file that is too short is given
      // one.
      if (got == 0) errno = EIO;
      fail("read");
    }
    done += static_cast<std::size_t>(got);
  }
}

// Counts whole records: width 2 gives 65536 / 16 = 4096 a block, and a record larger than a block
// still gets 1. The width must not be 0.
std::size_t blockRecords(std::size_t width) {
  return std::max<std::size_t>(1, readBlockBytes / (width * sizeof(double)));
}

}  // namespace

std::FILE* openScratchFile() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) folder = "/tmp";  // TMPDIR names no folder
  std::string name = (folder / "nerova-scratch-XXXXXX").string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0)
    throw HostError("cannot create a temporary file in " + folder.string() +
                    " (TMPDIR): " + std::strerror(errno));
  ::unlink(name.c_str());
  std::FILE* file = ::fdopen(fd, "w+b");
  if (file == nullptr) {
    ::close(fd);
    fail("open");
  }
  return file;
}

// A sorted chunk in its temporary file, and where the merge has got to in it.
struct RecordSorter::Chunk {
  std::FILE* file = nullptr;
  std::uint64_t records = 0;
  std::uint64_t next = 0;  // records read into `block`
  std::vector<double> block;
  std::size_t at = 0;  // in `block`, in records
  ~Chunk() {
    if (file != nullptr) std::fclose(file);
  }
  const double* head(std::size_t width) const { return block.data() + at * width; }
  // Moves to the next record; false after the last.
  bool advance(std::size_t width) {
    ++at;
    return at * width < block.size() || refill(width);
  }
  // Reads the next block; false when there is none.
  bool refill(std::size_t width) {
    if (next == records) return false;
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(blockRecords(width), records - next));
    readRecords(fileno(file), width, next, count, block);
    next += count;
    at = 0;
    return true;
  }
};

// With width 2 and the default chunkBytes a chunk holds 1048576 / 16 = 65536 records. The floor of
// 2 keeps a tiny chunkBytes from giving every record a file of its own.
RecordSorter::RecordSorter(std::size_t width, std::size_t chunkBytes)
    : width_(width),
      chunkRecords_(std::max<std::size_t>(2, chunkBytes / (width * sizeof(double)))) {}

RecordSorter::~RecordSorter() {
  if (sorted_fd_ >= 0) ::close(sorted_fd_);
}
// The exchange leaves -1 behind, so the moved-from sorter's destructor does not close the
// descriptor now owned here.
RecordSorter::RecordSorter(RecordSorter&& other) noexcept
    : width_(other.width_),
      chunkRecords_(other.chunkRecords_),
      count_(other.count_),
      buffer_(std::move(other.buffer_)),
      chunks_(std::move(other.chunks_)),
      sorted_fd_(std::exchange(other.sorted_fd_, -1)),
      sorted_(other.sorted_) {}
RecordSorter& RecordSorter::operator=(RecordSorter&& other) noexcept {
  if (this != &other) {
    if (sorted_fd_ >= 0) ::close(sorted_fd_);
    width_ = other.width_;
    chunkRecords_ = other.chunkRecords_;
    count_ = other.count_;
    buffer_ = std::move(other.buffer_);
    chunks_ = std::move(other.chunks_);
    sorted_fd_ = std::exchange(other.sorted_fd_, -1);
    sorted_ = other.sorted_;
  }
  return *this;
}

void RecordSorter::add(const double* record) {
  buffer_.insert(buffer_.end(), record, record + width_);
  ++count_;
  if (buffer_.size() >= chunkRecords_ * width_) spill();
}

// Sorts the buffer in place, record by record.
static void sortBuffer(std::vector<double>& buffer, std::size_t width) {
  const std::size_t records = buffer.size() / width;
  // Indices are sorted instead of the records, whose width is known only at run time; the records
  // are then copied out in that order, which for a moment doubles the memory they take.
  std::vector<std::uint32_t> order(records);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return recordLess(&buffer[a * width], &buffer[b * width], width);
  });
  std::vector<double> sorted(buffer.size());
  for (std::size_t i = 0; i < records; ++i)
    std::copy_n(&buffer[order[i] * width], width, &sorted[i * width]);
  buffer.swap(sorted);
}

void RecordSorter::spill() {
  sortBuffer(buffer_, width_);
  auto chunk = std::make_unique<Chunk>();
  chunk->file = openScratchFile();
  writeAll(chunk->file, buffer_.data(), buffer_.size());
  // The merge reads through the descriptor, past stdio's buffer, so the data must be flushed
  // first; a full disk may also show only here.
  if (std::fflush(chunk->file) != 0) fail("write");
  chunk->records = buffer_.size() / width_;
  chunks_.push_back(std::move(chunk));
  buffer_.clear();
  buffer_.shrink_to_fit();
}

void RecordSorter::sort() {
  if (sorted_) return;
  sorted_ = true;
  if (chunks_.empty()) {
    sortBuffer(buffer_, width_);
    return;
  }
  if (!buffer_.empty()) spill();
  mergeChunks();
}

void RecordSorter::mergeChunks() {
  const std::size_t width = width_;
  // priority_queue keeps its greatest element on top, so the comparison is reversed to put the
  // smallest head there.
  auto later = [width](const Chunk* a, const Chunk* b) {
    return recordLess(b->head(width), a->head(width), width);
  };
  std::priority_queue<Chunk*, std::vector<Chunk*>, decltype(later)> heads(later);
  for (auto& chunk : chunks_) {
    if (chunk->refill(width)) heads.push(chunk.get());
  }
  std::FILE* out = openScratchFile();
  std::vector<double> pending;
  pending.reserve(blockRecords(width) * width);
  while (!heads.empty()) {
    Chunk* chunk = heads.top();
    // A chunk leaves the queue before it advances, as changing its head inside would break the
    // heap's order. Chunks holding 1, 4 and 2, 3 come out as 1, 2, 3, 4.
    heads.pop();
    pending.insert(pending.end(), chunk->head(width), chunk->head(width) + width);
    if (pending.size() >= blockRecords(width) * width) {
      writeAll(out, pending.data(), pending.size());
      pending.clear();
    }
    if (chunk->advance(width)) heads.push(chunk);
  }
  writeAll(out, pending.data(), pending.size());
  if (std::fflush(out) != 0) fail("write");
  // The file has no name left, so the duplicate descriptor is what keeps its data once fclose
  // drops the stream.
  sorted_fd_ = ::dup(fileno(out));
  std::fclose(out);
  if (sorted_fd_ < 0) fail("keep");
  chunks_.clear();
}

RecordSorter::Cursor::Cursor(const RecordSorter& sorter) : sorter_(sorter) {}

const double* RecordSorter::Cursor::next() {
  if (at_ >= sorter_.count_) return nullptr;
  const std::size_t width = sorter_.width_;
  const std::uint64_t index = at_++;
  if (sorter_.sorted_fd_ < 0) return sorter_.buffer_.data() + index * width;
  // Both ends start at 0, so the first call reads a block. With 5000 records of width 2, index
  // 4096 loads the second block, of 904 records.
  if (index >= blockEnd_) {
    const std::size_t count = static_cast<std::size_t>(
        std::min<std::uint64_t>(blockRecords(width), sorter_.count_ - index));
    readRecords(sorter_.sorted_fd_, width, index, count, block_);
    blockStart_ = index;
    blockEnd_ = index + count;
  }
  return block_.data() + (index - blockStart_) * width;
}

}  // namespace sim::cli
