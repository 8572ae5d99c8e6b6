// X-drop scoring between and around tuples, without building an alignment.
// s1 is the query side (matrix row), s2 the other side (matrix column).
// The extension routines change best, end1, end2 only on a strictly better score.
//
// Offsets are 0-based into s1 and s2. The right routines read forwards from
// (p1, p2), the left routines backwards from just before (p1, p2). When s1
// and s2 are the same array, a cell or step that would align a symbol with
// itself (same address) is forbidden.
#pragma once

#include <cstdint>
#include <span>

#include "core/parameters.hpp"

namespace zelk {
namespace quick_lanes {
struct BaseScores;
}

inline constexpr int kMinusInfinity = -1056964608;  // 0xC1000000

// Quick estimates (no dynamic programming): hop between the diagonals
// 0, 1, -1, ..., gp_delta, -gp_delta within min(l1, l2) - gp_delta steps.
// These forms read nothing outside the rooms (s[0, p + l) on the right,
// s[0, p) on the left); the _bounded forms are told the real sizes.
void left_alignment_quick_score(const Parameters& gp, const std::uint8_t* s1, int p1, int l1,
                                const std::uint8_t* s2, int p2, int l2, int X, int* best, int* end1,
                                int* end2);
void right_alignment_quick_score(const Parameters& gp, const std::uint8_t* s1, int p1, int l1,
                                 const std::uint8_t* s2, int p2, int l2, int X, int* best,
                                 int* end1, int* end2);

// The same estimates, told that s1 holds size1 letters and s2 size2 letters
// from the pointers on. On a diagonal other than 0 the walk can face letters
// outside the room (a right walk on a negative diagonal starts at p2 + d, a
// left one on a negative diagonal faces letters after p2): a step whose
// offset would fall outside [0, size) ends that diagonal's walk.
void left_alignment_quick_score_bounded(const Parameters& gp, const std::uint8_t* s1, int p1,
                                        int l1, int size1, const std::uint8_t* s2, int p2, int l2,
                                        int size2, int X, int* best, int* end1, int* end2);
void right_alignment_quick_score_bounded(const Parameters& gp, const std::uint8_t* s1, int p1,
                                         int l1, int size1, const std::uint8_t* s2, int p2, int l2,
                                         int size2, int X, int* best, int* end1, int* end2);

// The same, with the vector walks' table of the bases' scores kept by the
// caller: built by the first estimate that needs it and reused by the next
// ones under the same parameters (the chains of one flush), in place of one
// table an estimate.
void left_alignment_quick_score_bounded(const Parameters& gp, const std::uint8_t* s1, int p1,
                                        int l1, int size1, const std::uint8_t* s2, int p2, int l2,
                                        int size2, int X, int* best, int* end1, int* end2,
                                        quick_lanes::BaseScores& scores);
void right_alignment_quick_score_bounded(const Parameters& gp, const std::uint8_t* s1, int p1,
                                         int l1, int size1, const std::uint8_t* s2, int p2, int l2,
                                         int size2, int X, int* best, int* end1, int* end2,
                                         quick_lanes::BaseScores& scores);

// The forms of the quick walks, each with the same results: plain steps;
// 16-step blocks on long walks (SSSE3); and besides the blocks, the
// diagonals other than 0 walked side by side in vector lanes (AVX2). The
// estimates above use quick_walk_form(), the fastest this processor runs;
// the forms below are there for the tests (and run the fastest form this
// processor has at most as fast as the one asked for).
enum class QuickWalkForm { kPlain, kBlocks, kLanes };  // slowest first
QuickWalkForm quick_walk_form();
void left_alignment_quick_score_bounded(const Parameters& gp, const std::uint8_t* s1, int p1,
                                        int l1, int size1, const std::uint8_t* s2, int p2, int l2,
                                        int size2, int X, int* best, int* end1, int* end2,
                                        QuickWalkForm form);
void right_alignment_quick_score_bounded(const Parameters& gp, const std::uint8_t* s1, int p1,
                                         int l1, int size1, const std::uint8_t* s2, int p2, int l2,
                                         int size2, int X, int* best, int* end1, int* end2,
                                         QuickWalkForm form);

// Exact banded X-drop extensions over the diagonals -(gp_delta + 1) ..
// gp_delta + 1, in `band` (the workspace's band buffer, buffer01). Left: the l1 letters before p1
// against the l2 before p2; ends become p1 - (s1 letters used), p2 - (s2 letters used). Right:
// s1[p1, p1 + l1) against s2[p2, p2 + l2); ends p1 + used, p2 + used. A band that would not fit in
// a quarter of the buffer is narrowed to fit.
void left_alignment_SG_score_Border(const Parameters& gp, const std::uint8_t* s1, int p1, int l1,
                                    const std::uint8_t* s2, int p2, int l2, int X, int* best,
                                    int* end1, int* end2, std::span<int> band);
void right_alignment_SG_score_Border(const Parameters& gp, const std::uint8_t* s1, int p1, int l1,
                                     const std::uint8_t* s2, int p2, int l2, int X, int* best,
                                     int* end1, int* end2, std::span<int> band);

// Score of s1[p1, p1 + l1) against s2[p2, p2 + l2), both ends fixed: the
// pure gap cost when one length is 0, -X when the X-drop stops the sweep,
// kMinusInfinity when the end diagonal died or the band (|l1 - l2| plus
// 3 diagonals at least) cannot fit in a quarter of the band buffer.
int alignment_SG_score_Border(const Parameters& gp, const std::uint8_t* s1, int p1, int l1,
                              const std::uint8_t* s2, int p2, int l2, int X, std::span<int> band);
// The same score from the portable sweep only, without the AVX2 form that
// alignment_SG_score_Border takes for gaps of bases (so that tests check both).
int alignment_SG_score_Border_portable(const Parameters& gp, const std::uint8_t* s1, int p1, int l1,
                                       const std::uint8_t* s2, int p2, int l2, int X,
                                       std::span<int> band);

// One gap between two tuples: s1[p1, p1 + l1) against s2[p2, p2 + l2), with its X.
struct TupleGap {
  int p1 = 0;
  int l1 = 0;
  int p2 = 0;
  int l2 = 0;
  int X = 0;
};

// scores[k] = alignment_SG_score_Border(gp, s1, g.p1, g.l1, s2, g.p2, g.l2, g.X, band) for every
// gap g = gaps[k]. Where the processor has AVX2, gaps of similar lengths are swept sixteen
// (thirty-two with AVX-512; eight, or sixteen with AVX-512, where their values might pass 16 bits)
// at a time, one per vector lane (band is then the lanes' workspace); the others, and every gap on
// other processors, one by one.
void alignment_SG_score_Border_batch(const Parameters& gp, const std::uint8_t* s1,
                                     const std::uint8_t* s2, std::span<const TupleGap> gaps,
                                     std::span<int> scores, std::span<int> band);

// The cells of the batch's lanes, each with the same scores: 32-bit, eight
// gaps a vector, for any scores; or 16-bit, sixteen gaps a vector, for the
// gaps whose values provably fit 16 bits (the others take 32-bit cells);
// kWide512 and kNarrow512: the same cells in 512-bit vectors (sixteen gaps of
// 32-bit cells, thirty-two of 16-bit) where the processor has AVX-512 F/BW/VL
// (kWide and kNarrow elsewhere). The batch above takes kNarrow512; the form
// with a choice is there for the tests.
enum class GapLaneCells { kWide, kNarrow, kWide512, kNarrow512 };
void alignment_SG_score_Border_batch(const Parameters& gp, const std::uint8_t* s1,
                                     const std::uint8_t* s2, std::span<const TupleGap> gaps,
                                     std::span<int> scores, std::span<int> band,
                                     GapLaneCells cells);

// True when alignment_SG_score_Border_batch sweeps gaps in vector lanes on this processor.
bool xdrop_lanes_available();
// True when the processor (and the system) run the AVX-512 forms (F, BW, VL).
bool xdrop_avx512_available();

}  // namespace zelk
