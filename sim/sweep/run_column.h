// One number per run, kept for the charts (a landing point's east, a touchdown speed): appended
// in run order and read back by index or in order like a vector. Past its first block it lives
// in an unnamed temporary file, so that a sweep of millions of runs keeps only a block or two of
// it in memory. Reading goes through a cached block: read it in order where it can be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

namespace sim::cli {

class RunColumn {
 public:
  static constexpr std::size_t blockValues = 8192;  // 64 KiB

  RunColumn() = default;
  RunColumn(std::initializer_list<double> values);
  RunColumn(const RunColumn& other);
  RunColumn& operator=(const RunColumn& other);
  RunColumn(RunColumn&&) noexcept = default;
  RunColumn& operator=(RunColumn&&) noexcept = default;

  void push_back(double value);
  std::size_t size() const { return static_cast<std::size_t>(spilled_) + tail_.size(); }
  bool empty() const { return size() == 0; }
  double operator[](std::size_t index) const;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = double;
    using difference_type = std::ptrdiff_t;
    using pointer = const double*;
    using reference = double;
    const_iterator() = default;
    const_iterator(const RunColumn* column, std::size_t at) : column_(column), at_(at) {}
    double operator*() const { return (*column_)[at_]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++at_;
      return before;
    }
    bool operator==(const const_iterator& other) const { return at_ == other.at_; }

   private:
    const RunColumn* column_ = nullptr;
    std::size_t at_ = 0;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::uint64_t spilled_ = 0;  // values in the file
  std::vector<double> tail_;   // those after them
  mutable std::vector<double> cache_;
  mutable std::uint64_t cacheStart_ = 0;
};

}  // namespace sim::cli
