// A two-dimensional table in one block, rows after rows; t[row][col].
// Stands for the int_directtable / double_directtable of the design: one
// allocation, released at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace zelk {

template <class T>
class DirectTable {
 public:
  DirectTable() = default;
  DirectTable(int rows, int cols) : cols_(cols), cells_(static_cast<std::size_t>(rows) * cols) {}
  T* operator[](int row) { return cells_.data() + static_cast<std::size_t>(row) * cols_; }
  const T* operator[](int row) const { return cells_.data() + static_cast<std::size_t>(row) * cols_; }
  int rows() const { return cols_ == 0 ? 0 : static_cast<int>(cells_.size() / cols_); }
  int cols() const { return cols_; }
  void fill(const T& value) { std::fill(cells_.begin(), cells_.end(), value); }

 private:
  int cols_ = 0;
  std::vector<T> cells_;
};

}  // namespace zelk
