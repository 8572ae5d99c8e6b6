// The exact banded X-drop side extensions of many independent tasks at once:
// one task per lane of an AVX2 vector of 16-bit cells, chosen at run time.
// Along one extension the band is too narrow to vectorise with profit (the
// step is one chain of dependent operations, see bench/README.md), but across
// extensions every lane is independent and the vector work is bound by
// throughput. Each task gets exactly what left/right_alignment_SG_score_Border
// give it.
#pragma once

#include <cstdint>
#include <span>

#include "core/parameters.hpp"

namespace zelk {

// One side extension: the arguments of left/right_alignment_SG_score_Border,
// with best, end1 and end2 both the start values and the results.
struct SideTask {
  const std::uint8_t* s1 = nullptr;
  int p1 = 0;
  int l1 = 0;
  const std::uint8_t* s2 = nullptr;
  int p2 = 0;
  int l2 = 0;
  int X = 0;
  int best = 0;
  int end1 = 0;
  int end2 = 0;
};

// How the tasks are run: each by the one-task sweep, or the tasks whose
// values provably fit 16-bit cells in vector lanes and the others by the
// one-task sweep. The batch functions take kLanes where the processor has
// AVX2; the form with a choice is there for the tests.
enum class SideTaskForm { kOneByOne, kLanes };
bool extension_lanes_available();

// Runs every task in direction kDir (-1 left, +1 right); band is the
// workspace's band buffer.
void left_alignment_SG_score_Border_batch(const Parameters& gp, std::span<SideTask> tasks,
                                          std::span<int> band);
void right_alignment_SG_score_Border_batch(const Parameters& gp, std::span<SideTask> tasks,
                                           std::span<int> band);
void left_alignment_SG_score_Border_batch(const Parameters& gp, std::span<SideTask> tasks,
                                          std::span<int> band, SideTaskForm form);
void right_alignment_SG_score_Border_batch(const Parameters& gp, std::span<SideTask> tasks,
                                           std::span<int> band, SideTaskForm form);

}  // namespace zelk
