// Generated inputs for the seed index and search benchmarks: random letters
// with a fixed seed, and a second sequence holding mutated copies of pieces
// of the first (about 75 % identity, with a few indels).
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace zelk::bench {

inline std::vector<std::uint8_t> random_codes(std::mt19937& rng, int n) {
  std::vector<std::uint8_t> s(static_cast<std::size_t>(n));
  for (std::uint8_t& c : s) c = static_cast<std::uint8_t>(rng() & 3u);
  return s;
}

// `n` random letters with `segments` pieces of `segment_length` letters copied
// from `source`, each letter substituted with probability 0.22 and deleted or
// followed by an inserted letter with probability 0.015 each.
inline std::vector<std::uint8_t> planted_codes(std::mt19937& rng, int n,
                                               const std::vector<std::uint8_t>& source,
                                               int segments, int segment_length) {
  std::vector<std::uint8_t> s = random_codes(rng, n);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int stride = n / segments;
  for (int k = 0; k < segments; ++k) {
    const std::size_t from = rng() % (source.size() - static_cast<std::size_t>(segment_length));
    std::size_t to = static_cast<std::size_t>(k * stride);
    for (int i = 0; i < segment_length && to < s.size(); ++i) {
      const double r = u(rng);
      if (r < 0.015) continue;  // deletion
      std::uint8_t c = source[from + static_cast<std::size_t>(i)];
      if (u(rng) < 0.22) c = static_cast<std::uint8_t>((c + 1 + rng() % 3) & 3u);
      s[to++] = c;
      if (r > 0.985 && to < s.size()) s[to++] = static_cast<std::uint8_t>(rng() & 3u);  // insertion
    }
  }
  return s;
}

}  // namespace zelk::bench
