/*
 * Computes seed keys ahead of the scans and lays them end to end in one array, chunk after chunk.
 * The constructor settles how many leading chunks fit the budget, allocates once, then has threads
 * fill the array through compute_window_keys. The threads share an atomic piece counter and write
 * disjoint slices, so they need no lock.
 */
#include "seeds/window_key_cache.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <thread>

namespace zelk {

void compute_window_keys(const std::vector<SeedShape>& shapes, const std::uint8_t* seq, int len,
                         const std::array<std::uint8_t, 32>& masked, int* keys, int from, int to) {
  if (to < 0 || to > len) to = len;
  if (from >= to) return;
  const std::size_t nb = shapes.size();
  WindowReader reader(seq, len, masked, from);
  for (int t = from; t < to; ++t) {
    // The reader starts at `from`, so advancing before each later window keeps its position equal
    // to t.
    if (t > from) reader.advance();
    int* const at = keys + static_cast<std::size_t>(t) * nb;
    for (std::size_t k = 0; k < nb; ++k) at[k] = reader.key_in_sequence(shapes[k]);
  }
}

std::size_t WindowKeyCache::bytes_for(const Parameters& gp, std::int64_t letters) {
  return static_cast<std::size_t>(letters) * static_cast<std::size_t>(gp.gp_nb_seeds) * sizeof(int);
}

WindowKeyCache::WindowKeyCache(const Parameters& gp, const SequenceData& seq, std::size_t budget,
                               int workers) {
  std::vector<SeedShape> shapes;
  for (int k = 0; k < gp.gp_nb_seeds; ++k) shapes.emplace_back(gp.gp_motif[k]);
  std::size_t total = 0;
  // Stops at the first chunk that does not fit, even if a later one would: chunk() relies on the
  // held chunks being a prefix.
  for (; cached_ < seq.chunksize.size(); ++cached_) {
    const std::size_t more = bytes_for(gp, seq.chunksize[cached_]);
    if (total + more > budget) break;
    // Counted in ints, not bytes: with 2 patterns and chunks of 100 and 50 letters, the starts are
    // 0 and 200.
    start_.push_back(total / sizeof(int));
    total += more;
  }
  // The keys only save time: without the memory, the scans compute them.
  try {
    keys_.resize(total / sizeof(int));
  } catch (const std::bad_alloc&) {
    // With cached_ at 0, chunk() returns null for every chunk.
    cached_ = 0;
    start_.clear();
    return;
  }
  // Pieces of the chunks, taken in turn by the workers: a reader may start
  // anywhere and gives the same keys.
  struct Piece {
    std::size_t chunk;
    int from;
  };
  std::vector<Piece> pieces;
  for (std::size_t c = 0; c < cached_; ++c) {
    for (int from = 0; from < seq.chunksize[c]; from += kPieceLetters) pieces.push_back({c, from});
  }
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < pieces.size(); i = next++) {
      const Piece& p = pieces[i];
      const int from = p.from;
      const int len = seq.chunksize[p.chunk];
      const int to = len - from > kPieceLetters ? from + kPieceLetters : len;
      // The reader gets the whole chunk's length, so windows crossing `to` still see their
      // letters.
      compute_window_keys(shapes, seq.data.data() + seq.chunkstart[p.chunk], len, gp.code_masked,
                          keys_.data() + start_[p.chunk], from, to);
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t wanted =
      std::min(pieces.size(), static_cast<std::size_t>(std::max(workers, 1)));
  // A helper that cannot start leaves its pieces to the others.
  try {
    for (std::size_t i = 1; i < wanted; ++i) helpers.emplace_back(work);
  } catch (const std::exception&) {
  }
  // The calling thread works too, so every piece is done even with no helper.
  work();
  for (std::thread& h : helpers) h.join();
}

}  // namespace zelk
