// The seed keys of every window of the scanned sequence, computed once for
// all the scans of a run. A search in batches scans the second file once per
// batch and strand, and every one of these scans would compute the same keys
// again (a fifth of its hit detection for batches of many short records);
// read from here, a key is one sequential load. The keys are the scan's own
// (WindowReader at every position, kNoKey where the span passes the chunk's
// end or covers a masked letter), so reading them changes no result.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/parameters.hpp"
#include "core/sequence_data.hpp"
#include "seeds/window_keys.hpp"

namespace zelk {

// Writes the key of every shape at every window start t of seq[0, len)
// from `from` up to `to` (-1: len) to keys[t * shapes.size() + k], as the
// scan computes them.
void compute_window_keys(const std::vector<SeedShape>& shapes, const std::uint8_t* seq, int len,
                         const std::array<std::uint8_t, 32>& masked, int* keys, int from = 0,
                         int to = -1);

class WindowKeyCache {
 public:
  // The bytes the keys of `letters` letters take with the patterns of gp.
  static std::size_t bytes_for(const Parameters& gp, std::int64_t letters);

  // The keys of the chunks of `seq` for the patterns of gp, chunk after
  // chunk from the first while they fit in `budget` bytes; the chunks
  // beyond are left to the scan. Computed on up to `workers` threads (the
  // same keys).
  WindowKeyCache(const Parameters& gp, const SequenceData& seq, std::size_t budget,
                 int workers = 1);

  // The keys of chunk c, one int per pattern and position (position-major),
  // or null when the chunk's keys are not held.
  const int* chunk(int c) const {
    const std::size_t i = static_cast<std::size_t>(c);
    return i < cached_ ? keys_.data() + start_[i] : nullptr;
  }
  std::size_t bytes() const { return keys_.size() * sizeof(int); }

 private:
  static constexpr int kPieceLetters = 1 << 18;  // the unit of work of a thread

  std::vector<int> keys_;
  std::vector<std::size_t> start_;  // per cached chunk, its first key in keys_
  std::size_t cached_ = 0;          // chunks 0 .. cached_ - 1 are held
};

}  // namespace zelk
