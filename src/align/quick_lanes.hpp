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

// The scores of the four bases as bytes for the vector walks (the blocks of
// xdrop.cpp and the lanes), index a * 4 + b, then 16 zero bytes so that the
// 16 bytes from a * 4 on start with row a. Built when a vector walk first
// needs it, and kept by the caller for the estimates that follow under the
// same matrix.
struct BaseScores {
  bool built = false;
  bool fits_blocks = false;  // every score within [-7, 7] (16-step prefixes in a byte)
  bool fits_lanes = false;   // every score within [-127, 127]
  int gain = 0;              // the largest score, at least 0
  // Letters pass when code & letter_mask is 0: the bases, and lowercase
  // bases once admit_lowercase has found that the matrix scores both cases
  // alike (asked only when a lowercase letter comes).
  bool case_known = false;
  std::uint8_t letter_mask = 0xFC;
  alignas(16) std::int8_t packed[32];  // set by build_base_scores
};

void build_base_scores(const SubstitutionMatrix& M, BaseScores& t);

// Decides once whether lowercase bases pass; true when they now do.
bool admit_lowercase(const SubstitutionMatrix& M, BaseScores& t);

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
// scores within kLaneScoreLimit and a byte (t.fits_lanes).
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

LaneOutcome run_right(const BaseScores& t, const LaneRound& r);
LaneOutcome run_left(const BaseScores& t, const LaneRound& r);

}  // namespace zelk::quick_lanes
