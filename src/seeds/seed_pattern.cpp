// Seed pattern analysis and seed keys. A pattern position holds '#' (equal
// letters, 2 key bits), '@' (equal or a transition apart, 1 key bit) or '-'
// (joker, no bit); the analysis rewrites every other character to '-'.
#include "seeds/seed_pattern.hpp"

#include <cstdint>
#include <string>
#include <utility>

namespace zelk {

void initialise_seeds(Parameters& gp) {
  gp.gp_seeds_span_max = 0;
  gp.gp_seeds_span_min = 1056964608;  // 0x3F000000, larger than any span
  for (int i = 0; i < gp.gp_nb_seeds; ++i) {
    std::string& motif = gp.gp_motif[i];
    int bits = 0;
    for (char& c : motif) {
      if (c == '#') {
        bits += 2;
      } else if (c == '@') {
        bits += 1;
      } else {
        c = '-';
      }
    }
    const int span = static_cast<int>(motif.size());
    gp.gp_seeds_span[i] = span;
    gp.gp_seeds_bitweight[i] = bits;
    if (span > gp.gp_seeds_span_max) gp.gp_seeds_span_max = span;
    if (span < gp.gp_seeds_span_min) gp.gp_seeds_span_min = span;
  }
  // The historical exchange sort: it fixes the order among patterns of equal
  // span, which the run report and the rho of pattern 0 depend on.
  for (int i = 1; i < gp.gp_nb_seeds; ++i) {
    for (int j = 0; j < i; ++j) {
      if (gp.gp_seeds_span[i] < gp.gp_seeds_span[j]) {
        std::swap(gp.gp_motif[i], gp.gp_motif[j]);
        std::swap(gp.gp_seeds_span[i], gp.gp_seeds_span[j]);
        std::swap(gp.gp_seeds_bitweight[i], gp.gp_seeds_bitweight[j]);
      }
    }
  }
}

int seed_key(const Parameters& gp, int p, const std::uint8_t* window) {
  const std::string& motif = gp.gp_motif[p];
  const int span = static_cast<int>(motif.size());
  // Unsigned so that an over-wide pattern wraps instead of overflowing; a key
  // beyond 31 bits is refused below.
  std::uint32_t key = 0;
  for (int i = 0; i < span; ++i) {
    const std::uint8_t code = window[i];
    if (gp.code_masked[code] != 0) return -1;  // jokers included
    const char c = motif[i];
    if (c == '#') {
      key = key * 4 + code_base[code];
    } else if (c == '@') {
      key = key * 2 + (code_base[code] & 1u);  // A/G -> 0, C/T -> 1
    }
  }
  if (key > 0x7FFFFFFFu) return -1;
  return static_cast<int>(key);
}

}  // namespace zelk
