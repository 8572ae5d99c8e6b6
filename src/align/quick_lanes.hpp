// The quick estimates' walks on the diagonals other than 0, side by side:
// one 16-bit vector lane per diagonal (+-1 .. +-8), one step of every lane
// per iteration (AVX2, chosen at run time). Between two raises of the best
// score every such walk starts from the same position and the same best, so
// the walks that would run one after the other under that best can run at
// once; the lanes only say which diagonals die without raising the best, and
// which diagonal comes first that raises it or reaches the end. The caller
// walks the latter one alone and starts the lanes again from the next one.
#pragma once

#include <cstdint>

#include "core/parameters.hpp"

namespace zelk::quick_lanes {

// Diagonals held: those of positions 1 to 16 of the walk order 0, 1, -1, 2, -2, ...
inline constexpr int kPositions = 16;

// The letters of the bases scored as bytes, built once per estimate.
struct LaneTable {
  bool usable = false;
  std::uint8_t letter_mask = 0;  // bits that a base's code leaves clear
  alignas(16) std::int8_t rows[4][16] = {};  // rows[a][b & 15] = M[a][b] for the bases b
};

void build_lane_table(const SubstitutionMatrix& M, LaneTable& t);

// True when the processor runs the lanes.
bool available();

// One round of lanes. Step n of the diagonal of position k (diagonal d)
// faces a[kDir * n] and b[kDir * (n + d)]; every lane has `steps` steps, and
// the caller has checked that b[kDir * (n + d)] lies inside the data for
// every n < steps and |d| <= 8. A lane's score starts at
// best + open + |d - dbest| ext and adds a step's score; the lane dies when
// the score falls below neg_x and raises the best when it rises above best
// while alive. Positions outside `live` (bit k - 1) take no part. The
// caller keeps X, |best| + |open| + |ext| (8 + |dbest|) and the bases'
// scores within kLaneScoreLimit and a byte.
struct LaneRound {
  const std::uint8_t* a;
  const std::uint8_t* b;
  int steps;
  int neg_x;
  int best;
  int open;
  int ext;
  int dbest;
  unsigned live;
};

// What a round found, as position bits (bit k - 1): the lanes that raise
// the best, and the lanes that die without raising it. Every live position
// before the first raising one is in one of the two sets or has reached the
// end of its steps; positions after it may be in neither. `gave_up` when a
// letter other than a base came within reach: nothing is known then.
struct LaneOutcome {
  unsigned raised = 0;
  unsigned dead = 0;
  bool gave_up = false;
};

// Bound of the lanes' 16-bit arithmetic (see LaneRound).
inline constexpr int kLaneScoreLimit = 30000;

LaneOutcome run_right(const LaneTable& t, const LaneRound& r);
LaneOutcome run_left(const LaneTable& t, const LaneRound& r);

}  // namespace zelk::quick_lanes
