// X-drop scoring between and around tuples, without building an alignment.
// s1 is the query side (matrix row), s2 the other side (matrix column).
// The extension routines change best, end1, end2 only on a strictly better score.
#pragma once

#include <cstdint>

#include "driver/parameters.hpp"
#include "postproc/feature.hpp"

namespace zelk {

inline constexpr int kMinusInfinity = -1056964608;  // 0xC1000000

void left_alignment_quick_score(const Parameters& gp, const std::uint8_t* s1, int p1, int l1,
                                const std::uint8_t* s2, int p2, int l2, int X, int* best,
                                int* end1, int* end2);
void right_alignment_quick_score(const Parameters& gp, const std::uint8_t* s1, int p1, int l1,
                                 const std::uint8_t* s2, int p2, int l2, int X, int* best,
                                 int* end1, int* end2);
void left_alignment_SG_score_Border(const Parameters& gp, const std::uint8_t* s1, int p1, int l1,
                                    const std::uint8_t* s2, int p2, int l2, int X, int* best,
                                    int* end1, int* end2, feature& f);
void right_alignment_SG_score_Border(const Parameters& gp, const std::uint8_t* s1, int p1, int l1,
                                     const std::uint8_t* s2, int p2, int l2, int X, int* best,
                                     int* end1, int* end2, feature& f);
int alignment_SG_score_Border(const Parameters& gp, const std::uint8_t* s1, int p1, int l1,
                              const std::uint8_t* s2, int p2, int l2, int X, feature& f);

}  // namespace zelk
