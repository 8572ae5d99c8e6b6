// One chunk of the other sequence scanned on several threads, split into
// ranges (seeds/split_scan.hpp): the strand's feature and its helper
// features each take ranges as they become free, with the results of the
// serial scan of the chunk. The driver gives the helpers and the way to run
// the threads at the same time (ScanThreads).
#pragma once

#include <sys/types.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/feature.hpp"
#include "core/parameters.hpp"
#include "seeds/hit_detection.hpp"
#include "seeds/hit_processing.hpp"

namespace zelk {

// The split scans of the two strands of one query chunk, run at the same
// time on threads of their own: a helper thread left with no range of its
// own strand's chunk takes the ranges nobody has taken of the other
// strand's chunk, while that scan is open, as a helper of that strand would.
// Each range's result is the same whoever scans it, so the balance between
// the strands changes no result.
class StrandExchange {
 public:
  // Takes and scans ranges of an open scan on the guest's feature until
  // none is left.
  using GuestWork = std::function<void(feature& guest)>;

  // Guest features for helper threads 1 to `helpers` of either strand.
  explicit StrandExchange(int helpers);

  // Opens strand's scan to the other strand's helpers.
  void open(int strand, GuestWork work);
  // Closes strand's scan to new guests, waits until its guests have left,
  // and adds their processor time to f.
  void close(int strand, feature& f);
  // Runs the other strand's open scan, if there is one, on helper thread
  // `helper`'s guest feature there (one feature per helper and strand: that
  // helper's thread is the only one to use it, while the scan is open).
  void help(int strand, int helper);
  // The guest features, for their owner to keep to the end of the run: the
  // MAs they made live in their pools.
  std::vector<std::unique_ptr<feature>> take_features();

 private:
  struct Side {
    GuestWork work;
    bool open = false;
    int guests = 0;
    std::vector<std::unique_ptr<feature>>
        guest_features;  // by helper thread (from 1) of the other strand
  };
  std::mutex mutex_;
  std::condition_variable left_;
  Side sides_[2];
};

// A range run's text: a stream with no buffer of its own that writes into
// a string at once, so that the string's length is the text's length at
// every moment (asking the stream for its position after each of a million
// lists cost some 90 instructions each). The text is written rarely. A
// write that fails marks the text lost (the run then fails).
class RunText {
 public:
  RunText() = default;
  RunText(const RunText&) = delete;
  RunText& operator=(const RunText&) = delete;
  ~RunText();

  // Starts again with an empty text and returns the stream to write to,
  // which only the calling thread uses (it does not lock).
  std::FILE* open();
  const std::string& text() const { return text_; }
  bool lost() const { return lost_; }

 private:
  static ssize_t write(void* cookie, const char* data, std::size_t size);

  std::string text_;
  std::FILE* file_ = nullptr;
  bool lost_ = false;
};

struct ScanThreads {
  // Work features of the threads besides the strand's own; their owner
  // keeps them to the end of the run, since the MAs they make live in
  // their pools.
  std::vector<feature*> helpers;
  // Runs body(0), ..., body(n - 1) at the same time (the ranges wait for
  // each other), body(0) on the calling thread; returns when all have ended.
  // When the thread of body(i) cannot be started, not_started(i) is called
  // instead, before body(0).
  std::function<void(int n, const std::function<void(int)>& body,
                     const std::function<void(int)>& not_started)>
      run_together;
  // Ranges of a split chunk per thread: a thread that is done takes the next
  // range nobody has taken, so the threads end together however the work is
  // spread over the chunk.
  int ranges_per_thread = 4;
  // With the other strand's split scans running at the same time: where
  // the helpers go when their own chunk has no range left.
  StrandExchange* exchange = nullptr;
};

// Ranges shorter than this are not worth a thread.
inline constexpr int kMinSplitRange = 1 << 16;

// The number of ranges a chunk of `len` positions is split into on the
// strand's thread and the helpers; below 2 the chunk is scanned serially.
// The single-hit extension (-c 1) writes ring values far ahead of the hit,
// which the range digests do not follow: such scans are not split.
int split_ranges(const Parameters& gp, const ScanThreads& threads, int len);

// Scans `other` (length len, its dots drawn from dots_base out of
// dots_total) split into split_ranges(gp, threads, len) ranges, on f (with
// det) and as many helpers as there are ranges, up to all of them: thread i
// starts with range i, then takes the first range nobody has taken. Leaves
// f as the serial scan of the chunk would (MA list, counters, dots, text)
// and returns true; returns false, with f as it was, when the serial scan
// must be done instead: a range or the stitch failed. det then holds used
// rings; the caller resets it.
template <ScanMode kMode>
bool split_scan_chunk(const Parameters& gp, const std::vector<int>& delta_shift,
                      const QueryIndex& qi, const std::uint8_t* query, int query_size,
                      const std::uint8_t* other, int len, double dots_base, double dots_total,
                      HitDetector<kMode>& det, const ScanThreads& threads, feature& f);

}  // namespace zelk
