// Alignment acceptance: a closed sub-chain becomes an MA when its extended
// score passes the strand's threshold and its entropy is high enough. The
// output limit (-O) plays no part here: it only cuts the written list, so
// that -O n writes the first n alignments of the run without it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "align/extension_lanes.hpp"
#include "core/feature.hpp"
#include "core/parameters.hpp"

namespace zelk {
namespace quick_lanes {
struct BaseScores;
}

// Chains whose acceptance waits for their exact side extensions, gathered
// over the flushes of several chunks so that the extensions run side by
// side in lanes (align/extension_lanes.hpp). A chain's acceptance changes
// nothing that a later chain sees but the pools: the tuples it frees and the
// MA it adds. So from the first waiting chain on, every release of tuples is
// logged too, and settle() replays the log in order: the pools, the MA lists
// and the counters come out as when each chain is decided in its turn.
class PendingAcceptances {
 public:
  PendingAcceptances();
  ~PendingAcceptances();
  PendingAcceptances(const PendingAcceptances&) = delete;
  PendingAcceptances& operator=(const PendingAcceptances&) = delete;

  // The chunk whose flush runs next, its state swapped into the worker
  // (null: the feature flushed is the chunk's own).
  void set_chunk(feature* chunk) { chunk_ = chunk; }
  bool empty() const { return log_.empty(); }

  // Drops the run first..last of tl (prev before it, or null), as
  // FreeTuples does; its tuples go back to the store at their turn.
  void drop(TupleStore& store, tuple_list* tl, tuple* prev, tuple* first, tuple* last) {
    if (log_.empty()) {
      FreeTuples(store, tl, prev, first, last);
    } else {
      DetachTuples(tl, prev, last);
      log_.push_back(Entry{&store, first, -1});
    }
  }
  // Frees the chain from run on (detached from any list) at its turn.
  void release(TupleStore& store, tuple* run) {
    if (log_.empty()) {
      store.free_chain(run);
    } else if (run != nullptr) {
      log_.push_back(Entry{&store, run, -1});
    }
  }

  // Runs the waiting chains' exact sides, decides them, and replays the log
  // into `worker`: runs that were dropped and rejected chains go back to
  // their store, accepted chains become MAs. on_chunk(chunk, work) runs work
  // with that chunk's state in the worker.
  void settle(const Parameters& gp, feature& worker,
              const std::function<void(feature*, const std::function<void()>&)>& on_chunk);
  // The same, for a worker that holds its own chunk.
  void settle(const Parameters& gp, feature& worker) {
    if (!log_.empty()) settle_own(gp, worker);
  }

 private:
  struct Chain;
  struct Entry {
    TupleStore* store;
    tuple* run;
    int chain;  // >= 0: the turn of chains_[chain]
  };
  friend void CloseChain(const Parameters&, tuple_list*, tuple*, tuple*, tuple*, int,
                         const std::uint8_t*, int, const std::uint8_t*, int, feature&,
                         quick_lanes::BaseScores&, PendingAcceptances&);
  void run_sides(const Parameters& gp, std::span<int> band, bool survivors);
  void settle_own(const Parameters& gp, feature& worker);

  std::vector<Chain> chains_;
  std::vector<Entry> log_;
  std::vector<SideTask> tasks_;
  std::vector<int> task_chain_;
  feature* chunk_ = nullptr;
};

// CloseChain with its decision left to `pending` where it needs an exact side
// extension (and, once a chain waits, its release of tuples too).
void CloseChain(const Parameters& gp, tuple_list* L, tuple* prev, tuple* F, tuple* E, int s,
                const std::uint8_t* query, int query_size, const std::uint8_t* other,
                int other_size, feature& f, quick_lanes::BaseScores& scores,
                PendingAcceptances& pending);

// The run F..E of L (prev before it, or null) with chain score s. `scores`
// is the quick estimates' table of the bases' scores, shared by the chains
// of one flush (see xdrop.hpp); the form without it makes its own.
void CloseChain(const Parameters& gp, tuple_list* L, tuple* prev, tuple* F, tuple* E, int s,
                const std::uint8_t* query, int query_size, const std::uint8_t* other,
                int other_size, feature& f, quick_lanes::BaseScores& scores);
void CloseChain(const Parameters& gp, tuple_list* L, tuple* prev, tuple* F, tuple* E, int s,
                const std::uint8_t* query, int query_size, const std::uint8_t* other,
                int other_size, feature& f);

// Shannon entropy in bits of the k-letter words of letters[start, start + length].
double Entropy(const std::uint8_t* letters, int start, int length, int k);

}  // namespace zelk
