// The plain X-drop routines, computed step by step and cell by cell: the
// reference that the tests and benchmarks compare the fast kernels of
// src/align/xdrop.cpp with. Not part of the program.
#pragma once

#include <cstdint>
#include <span>

#include "align/xdrop.hpp"

namespace zelk {

namespace xdrop_reference {
void left_alignment_quick_score_bounded(const Parameters& gp, const std::uint8_t* s1, int p1,
                                        int l1, int size1, const std::uint8_t* s2, int p2, int l2,
                                        int size2, int X, int* best, int* end1, int* end2);
void right_alignment_quick_score_bounded(const Parameters& gp, const std::uint8_t* s1, int p1,
                                         int l1, int size1, const std::uint8_t* s2, int p2, int l2,
                                         int size2, int X, int* best, int* end1, int* end2);
void left_alignment_SG_score_Border(const Parameters& gp, const std::uint8_t* s1, int p1, int l1,
                                    const std::uint8_t* s2, int p2, int l2, int X, int* best,
                                    int* end1, int* end2, std::span<int> band);
void right_alignment_SG_score_Border(const Parameters& gp, const std::uint8_t* s1, int p1, int l1,
                                     const std::uint8_t* s2, int p2, int l2, int X, int* best,
                                     int* end1, int* end2, std::span<int> band);
int alignment_SG_score_Border(const Parameters& gp, const std::uint8_t* s1, int p1, int l1,
                              const std::uint8_t* s2, int p2, int l2, int X, std::span<int> band);
}  // namespace xdrop_reference

}  // namespace zelk
