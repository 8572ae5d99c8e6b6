// A free-list pool of records of one type: the hot paths take tuples, tuple
// lists and MAs from here instead of the heap, and give them back when they
// are dropped. Records live in blocks that the pool owns for its lifetime;
// pointers stay valid until release.
#pragma once

#include <memory>
#include <vector>

#include "core/fatal.hpp"

namespace zelk {

template <class T, int kBlock = 4096>
class Pool {
 public:
  // A value-initialised record. An allocation failure ends the run with the
  // named message.
  T* alloc(const char* variable, const char* function) {
    if (free_.empty()) {
      if (used_in_block_ == kBlock || blocks_.empty()) {
        allocate_or_fail(variable, function, [&] {
          blocks_.push_back(std::make_unique<T[]>(kBlock));
          free_.reserve(blocks_.size() * kBlock);
          return 0;
        });
        used_in_block_ = 0;
      }
      T* p = &blocks_.back()[used_in_block_++];
      *p = T{};
      return p;
    }
    T* p = free_.back();
    free_.pop_back();
    *p = T{};
    return p;
  }
  void release(T* p) { free_.push_back(p); }
  std::size_t live() const {
    return blocks_.empty() ? 0 : (blocks_.size() - 1) * kBlock + used_in_block_ - free_.size();
  }

 private:
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::vector<T*> free_;
  int used_in_block_ = 0;
};

}  // namespace zelk
