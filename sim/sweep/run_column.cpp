/*
 * Appends collect in tail_ and move to the scratch file one full block at a time, so spilled_
 * stays a multiple of blockValues and an index from spilled_ upward is still in memory. Reads
 * below spilled_ load the block around the index into a cache that even const reads replace, so
 * threads sharing one column must take turns.
 */
#include "sim/sweep/run_column.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "sim/runtime/host_error.h"
#include "sim/sweep/record_sorter.h"

namespace sim::cli {
namespace {

[[noreturn]] void fail(const char* what) {
  throw HostError(std::string("cannot ") + what +
                  " a temporary file for the charts: " + std::strerror(errno));
}

}  // namespace

RunColumn::RunColumn(std::initializer_list<double> values) {
  for (const double v : values) push_back(v);
}

RunColumn::RunColumn(const RunColumn& other) {
  for (const double v : other) push_back(v);
}

RunColumn& RunColumn::operator=(const RunColumn& other) {
  if (this != &other) *this = RunColumn(other);
  return *this;
}

void RunColumn::push_back(double value) {
  tail_.push_back(value);
  if (tail_.size() < blockValues) return;
  if (!file_) file_.reset(openScratchFile());
  // operator[] reads the descriptor beneath stdio's buffer, so a block must be flushed before
  // spilled_ counts it.
  if (std::fwrite(tail_.data(), sizeof(double), tail_.size(), file_.get()) != tail_.size() ||
      std::fflush(file_.get()) != 0)
    fail("write");
  spilled_ += tail_.size();
  tail_.clear();
}

double RunColumn::operator[](std::size_t index) const {
  if (index >= spilled_) return tail_[index - spilled_];
  if (index < cacheStart_ || index >= cacheStart_ + cache_.size()) {
    // Index 10000 loads the block that starts at 8192.
    cacheStart_ = index - index % blockValues;
    cache_.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(blockValues, spilled_ - cacheStart_)));
    const std::size_t bytes = cache_.size() * sizeof(double);
    std::size_t done = 0;
    while (done < bytes) {
      const ssize_t got =
          ::pread(fileno(file_.get()), reinterpret_cast<char*>(cache_.data()) + done, bytes - done,
                  static_cast<off_t>(cacheStart_ * sizeof(double) + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        // A half-filled block must not pass for a cached one on the next read.
        cache_.clear();
        if (got == 0) errno = EIO;
        fail("read");
      }
      done += static_cast<std::size_t>(got);
    }
  }
  return cache_[index - cacheStart_];
}

}  // namespace sim::cli
