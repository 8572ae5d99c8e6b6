// Chain assembly: finished tuple lists are chained (joined where the X-drop
// score between tuples allows it), split into sub-chains and closed.
//
// Tuples are still in their tuple list here: their diagonals carry the
// feature's diag_offset (see seeds/tuple_coordinates.hpp). The query chunk is
// the first sequence of every X-drop call, the other chunk the second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "core/feature.hpp"
#include "core/parameters.hpp"

namespace zelk {

// Processes the finished tuple lists of f (all of them when final_flag is 1).
// Without the final flag, the newest list is never touched and the pass ends
// at the fifth list that a later hit could still reach (a tuple ending at or
// after f.scan_pos - gp_hit_window). Adds 1 to nb_align_tested per list.
void FlushTupleLists(const Parameters& gp, const std::uint8_t* query, int query_size,
                     const std::uint8_t* other, int other_size, int final_flag, feature& f);

// Assembles one tuple list: every closed sub-chain goes to CloseChain; tuples
// that fit no sub-chain are freed. What is left stays in tl's chain.
void ChainTupleList(const Parameters& gp, tuple_list* tl, const std::uint8_t* query, int query_size,
                    const std::uint8_t* other, int other_size, feature& f);

// ChainTupleList of each list in turn (the same results), with the first
// gap of the lists scored in batches as FlushTupleLists scores them; done(i)
// runs after list i.
void ChainTupleLists(const Parameters& gp, std::span<tuple_list* const> lists,
                     const std::uint8_t* query, int query_size, const std::uint8_t* other,
                     int other_size, feature& f, const std::function<void(std::size_t)>& done);

// Ungapped score of query[qpos, qpos + length) against other[opos, ...), the
// other letter giving the matrix row; 0 for a length below 1.
int DiagonalScore(const Parameters& gp, const std::uint8_t* query, int qpos,
                  const std::uint8_t* other, int opos, int length);

// Trims A (the earlier tuple) and B so that they no longer overlap on either
// sequence: both lose the larger of the two overlaps. When B ends before A
// starts, warns on `log` (with both tuples) instead.
void RESOLVE_OVERLAPS(tuple* A, tuple* B, int diag_offset, std::FILE* log);

}  // namespace zelk
