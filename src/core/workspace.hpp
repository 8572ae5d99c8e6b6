// The workspace of a worker: the memory its stages reuse from one strand to
// the next, so the hot paths never call the heap per record. The pools of
// tuples, tuple lists and MAs, the extension's band buffer, the tables of the
// statistics, and the diagnostics sink the worker writes to. Part of the
// feature.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "core/diagnostics.hpp"
#include "core/direct_table.hpp"
#include "core/ma.hpp"
#include "core/pool.hpp"
#include "core/tuple.hpp"

namespace zelk {

inline constexpr int kBuffer01Size = 4194304;  // the extension's band buffer, + 1 entry

// An allocator that leaves new ints uninitialised: the band buffer is 16 MB
// per worker and the extension writes every cell before it reads it.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <class U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

struct Workspace {
  std::vector<int, UninitialisedAllocator<int>> buffer01;  // kBuffer01Size + 1 entries
  // Trinucleotide counts of the statistics: of each side, of the matches,
  // and of the pairs (64 x 64).
  std::array<int, 64> trinuc1{};
  std::array<int, 64> trinuc2{};
  std::array<int, 64> trinuc_match{};
  DirectTable<int> trinuc_pairs;

  TupleStore store;
  Pool<MA> ma_pool;

  // Where this worker writes its dots and warnings (the serial run's sink
  // unless a parallel unit gives it one of its own).
  Diagnostics diagnostics = Diagnostics::to(stderr);
};

}  // namespace zelk
