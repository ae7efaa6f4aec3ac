// Sorts many records of a few doubles each in bounded memory: records gather in a chunk of at
// most about `chunkBytes`; a full chunk is sorted and written to an unnamed temporary file, and
// sort() merges the chunks' files into one sorted file. A sweep's statistics over millions of
// runs (percentiles, ranks) are read from it in order without holding the runs.
//
// Records compare value by value (the first is the key, the others break ties), so the order is
// the same whatever the chunk size. No value may be NaN.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace sim::cli {

// An unnamed temporary file for work too large for memory: made in $TMPDIR (or /tmp) and
// unlinked at once, so it is gone when closed or when the process ends. Throws HostError with
// the system's reason.
std::FILE* openScratchFile();

class RecordSorter {
 public:
  static constexpr std::size_t defaultChunkBytes = std::size_t{1} << 20;

  RecordSorter(std::size_t width, std::size_t chunkBytes = defaultChunkBytes);
  ~RecordSorter();
  RecordSorter(const RecordSorter&) = delete;
  RecordSorter& operator=(const RecordSorter&) = delete;
  RecordSorter(RecordSorter&&) noexcept;
  RecordSorter& operator=(RecordSorter&&) noexcept;

  void add(const double* record);  // `width` values
  // Ends the adding; the records can then be read in order by any number of cursors.
  void sort();
  std::uint64_t size() const { return count_; }
  std::size_t width() const { return width_; }
  std::size_t chunksSpilled() const { return chunks_.size(); }

  // Reads the sorted records from the first on. Cursors are independent of each other.
  class Cursor {
   public:
    explicit Cursor(const RecordSorter& sorter);
    // The next record, or nullptr after the last; valid until the next call.
    const double* next();

   private:
    const RecordSorter& sorter_;
    std::uint64_t at_ = 0;
    std::vector<double> block_;
    std::uint64_t blockStart_ = 0, blockEnd_ = 0;
  };

 private:
  struct Chunk;
  void spill();
  void mergeChunks();

  std::size_t width_;
  std::size_t chunkRecords_;
  std::uint64_t count_ = 0;
  std::vector<double> buffer_;  // in memory: the records not spilled, or all when none was
  std::vector<std::unique_ptr<Chunk>> chunks_;
  int sorted_fd_ = -1;  // all records in order, once more than one chunk was needed
  bool sorted_ = false;
};

}  // namespace sim::cli
