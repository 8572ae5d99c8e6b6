// The feature: the work record of one strand of one query chunk, shared by
// every stage of the per-strand pipeline. It also owns the pools from which
// the strand's tuples, tuple lists and MAs come, so the hot paths never call
// the heap per record, and the work buffers of the extension and the
// statistics.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include "core/cpu_clock.hpp"
#include "core/diagnostics.hpp"
#include "core/direct_table.hpp"
#include "core/ma.hpp"
#include "core/pool.hpp"
#include "core/tuple.hpp"

namespace zelk {

struct list_MA;
struct avl_tree;

inline constexpr int kBuffer01Size = 4194304;  // the extension's band buffer, + 1 entry

// An allocator that leaves new ints uninitialised: the band buffer is 16 MB
// per feature and the extension writes every cell before it reads it.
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

struct MAQueue {
  list_MA* first = nullptr;
  list_MA* last = nullptr;
};

struct feature {
  const std::uint8_t* query = nullptr;  // start of the query chunk (forward or reverse data)
  int query_size = 0;
  int reverse = 0;
  int diag_offset = 0;
  std::vector<int, UninitialisedAllocator<int>> buffer01;  // kBuffer01Size + 1 entries
  // Where this worker writes its dots and warnings (the serial run's sink
  // unless a parallel unit gives it one of its own).
  Diagnostics diagnostics = Diagnostics::to(stderr);
  int dots = 0;
  int dots_limit = 0;  // dots this strand may draw for this chunk (set by the chunk loop)
  std::array<int, 32> MAcount{};  // entry i: candidates whose score needs exactly i bits
  int min_score = 0;              // an alignment survives only with a score strictly above
  tuple_list* tl_first = nullptr;
  tuple_list* tl_last = nullptr;
  MA* MA_first = nullptr;
  MA* MA_last = nullptr;
  int scan_pos = 0;
  int chunk = 0;
  int query_chunk = 0;
  std::clock_t last_clock = 0;
  std::clock_t time_preproc = 0;
  std::clock_t time_chain = 0;
  std::clock_t time_align = 0;
  std::clock_t time_postproc = 0;
  int nb_keys_removed = 0;
  int nb_single_hit = 0;
  int nb_single_hit_tests = 0;
  int nb_single_hit_exts = 0;
  int nb_align_tested = 0;
  int nb_chains_built = 0;
  int nb_align_detected = 0;
  int nb_grouping_tests = 0;
  int nb_align_postpros = 0;
  int nb_align_linked = 0;
  int window = 0;
  int window_limit = 0;
  MAQueue Q;
  avl_tree* T = nullptr;  // exists only during a grouping pass
  std::array<int, 64> trinuc1{};
  std::array<int, 64> trinuc2{};
  std::array<int, 64> trinuc_match{};
  DirectTable<int> trinuc_pairs;  // 64 x 64

  TupleStore store;
  Pool<MA> ma_pool;

  // Adds the processor time of this thread since the last accounting point
  // to `timer` (the strands of a parallel search each count their own).
  void account(std::clock_t& timer) {
    std::clock_t now = thread_cpu_clock();
    timer += now - last_clock;
    last_clock = now;
  }
};

// Allocates and initialises a feature (counters, timers and histogram zero,
// dots 1, work buffers allocated).
feature* InitFeature();

// Creates an MA from the run first..last of tl (prev is the tuple before the
// run, or null): detaches the run, removes diag_offset from its diagonals,
// appends the MA to the feature's list. `entropy` is accepted and not stored.
MA* CreateMA(int left1, int left2, int right1, int right2, tuple_list* tl, tuple* prev,
             tuple* first, tuple* last, int score, double entropy, feature& f);

// Returns an MA and its chain of tuples to the feature's pools.
void FreeMA(feature& f, MA* ma);

}  // namespace zelk
