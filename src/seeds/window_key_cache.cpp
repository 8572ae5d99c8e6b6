#include "seeds/window_key_cache.hpp"

#include <new>

namespace zelk {

void compute_window_keys(const std::vector<SeedShape>& shapes, const std::uint8_t* seq, int len,
                         const std::array<std::uint8_t, 32>& masked, int* keys) {
  if (len <= 0) return;
  const std::size_t nb = shapes.size();
  WindowReader reader(seq, len, masked);
  for (int t = 0; t < len; ++t) {
    if (t > 0) reader.advance();
    int* const at = keys + static_cast<std::size_t>(t) * nb;
    for (std::size_t k = 0; k < nb; ++k) {
      at[k] = t > len - shapes[k].span() ? kNoKey : reader.key(shapes[k]);
    }
  }
}

std::size_t WindowKeyCache::bytes_for(const Parameters& gp, std::int64_t letters) {
  return static_cast<std::size_t>(letters) * static_cast<std::size_t>(gp.gp_nb_seeds) * sizeof(int);
}

WindowKeyCache::WindowKeyCache(const Parameters& gp, const SequenceData& seq, std::size_t budget) {
  std::vector<SeedShape> shapes;
  for (int k = 0; k < gp.gp_nb_seeds; ++k) shapes.emplace_back(gp.gp_motif[k]);
  std::size_t total = 0;
  for (; cached_ < seq.chunksize.size(); ++cached_) {
    const std::size_t more = bytes_for(gp, seq.chunksize[cached_]);
    if (total + more > budget) break;
    start_.push_back(total / sizeof(int));
    total += more;
  }
  // The keys only save time: without the memory, the scans compute them.
  try {
    keys_.resize(total / sizeof(int));
  } catch (const std::bad_alloc&) {
    cached_ = 0;
    start_.clear();
    return;
  }
  for (std::size_t c = 0; c < cached_; ++c) {
    compute_window_keys(shapes, seq.data.data() + seq.chunkstart[c], seq.chunksize[c],
                        gp.code_masked, keys_.data() + start_[c]);
  }
}

}  // namespace zelk
