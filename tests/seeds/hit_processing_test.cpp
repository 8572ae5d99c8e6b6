// HitDetector's window test against the plain ordered examination of the
// neighbour diagonals (nearest first, clamped to the valid diagonals), on
// random hits dense enough that both outcomes are common, near the clamping
// borders and across the wrap of the rings.
#include "seeds/hit_processing.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "seeds/hit_detection.hpp"
#include "seeds/scan_test_util.hpp"

namespace zelk {
namespace {

struct Found {
  bool found;
  int g;
};

// The window test read from the detector's rings, one diagonal at a time.
template <ScanMode kMode>
Found plain_window_test(const HitDetector<kMode>& det, const std::vector<int>& shifts, int rho,
                        int diag_offset, int scan_pos, int off, int R) {
  const int d = diag_offset + off - R;
  const int lower = kMode == ScanMode::kSelf ? 0 : off;
  const int upper = kMode == ScanMode::kSelf ? scan_pos : diag_offset + scan_pos;
  for (std::size_t i = 0; i < shifts.size(); ++i) {
    int g = d + shifts[i];
    if (i > 0) {
      g = std::min(g, upper);
      g = std::max(g, lower);
    }
    const int z = det.pos_at(g);
    if (z >= 0 && z >= off - rho && z - g >= off - d - rho) return {true, g};
  }
  return {false, d};
}

template <ScanMode kMode>
void check_random_hits(int delta, unsigned seed) {
  SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(kMode) << " delta " << delta
                                  << " seed " << seed);
  Parameters gp = test::params_with({"###-#@-##@##"});
  gp.gp_rho = 40;
  gp.gp_delta = delta;
  gp.gp_hit_window = 47;
  const std::vector<int> shifts = initialise_deltashift(gp);
  const int qlen = 300;
  const int diag_offset = kMode == ScanMode::kSelf ? 0 : qlen;
  const int len = 70000;  // more than two turns of the 2^15-slot rings
  const int span = 12;
  feature f;
  f.diag_offset = diag_offset;
  f.tl_first = f.tl_last = CreateTupleList(f.store);
  HitDetector<kMode> det(gp, shifts, qlen, f);
  ASSERT_EQ(det.diag_mask(), (1u << 15) - 1);
  std::vector<std::uint8_t> letters(static_cast<std::size_t>(len), 0);
  det.set_chunk(letters.data(), letters.data(), len);

  std::mt19937 rng(seed);
  int joined = 0;
  int lone = 0;
  for (int pos = 0; pos + span <= len; pos += 1 + static_cast<int>(rng() % 3)) {
    det.set_scan_pos(pos);
    const int off = pos + span;
    // Query ends that the scanner of this mode could pass on.
    int r_end = qlen + 1;
    if (kMode == ScanMode::kReverse) r_end = std::min(r_end, len - off);
    if (kMode == ScanMode::kSelf) r_end = std::min(r_end, off);
    if (r_end <= span) continue;
    const int nb = 1 + static_cast<int>(rng() % 3);
    for (int h = 0; h < nb; ++h) {
      // Mostly the borders of the valid diagonals, or close to the last hit.
      const unsigned kind = rng() % 4;
      int R = span + static_cast<int>(rng() % static_cast<unsigned>(r_end - span));
      if (kind == 0) R = span + static_cast<int>(rng() % 8);
      if (kind == 1) R = std::max(span, r_end - 1 - static_cast<int>(rng() % 8));
      const int d = diag_offset + off - R;
      const Found want = plain_window_test(det, shifts, gp.gp_rho, diag_offset, pos, off, R);
      const int pos_before = det.pos_at(d);
      tuple* const ptr_before = det.ptr_at(d);
      det.hit(off, R, span);
      if (want.found) {
        ++joined;
        // Joined (d now holds a tuple ending at off), or dropped inside a tuple.
        const bool dropped = det.pos_at(d) == pos_before && det.ptr_at(d) == ptr_before;
        ASSERT_TRUE((det.ptr_at(d) != nullptr && det.pos_at(d) == off) || dropped)
            << "pos " << pos << " R " << R;
      } else {
        ++lone;
        ASSERT_EQ(det.pos_at(d), off) << "pos " << pos << " R " << R;
        ASSERT_EQ(det.ptr_at(d), nullptr) << "pos " << pos << " R " << R;
      }
    }
  }
  EXPECT_GT(joined, 1000);
  EXPECT_GT(lone, 1000);
}

TEST(HitDetectorWindow, AgreesWithThePlainOrderedTestOnRandomHits) {
  for (int delta : {0, 1, 6, 9}) {
    check_random_hits<ScanMode::kAssemble>(delta, 7u + static_cast<unsigned>(delta));
    check_random_hits<ScanMode::kReverse>(delta, 11u + static_cast<unsigned>(delta));
    check_random_hits<ScanMode::kSelf>(delta, 13u + static_cast<unsigned>(delta));
  }
}

}  // namespace
}  // namespace zelk
