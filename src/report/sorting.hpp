// Sorting and merging of MA lists: the nine criteria, the radix sort, the
// per-strand sort, the merge of two strands and of a chunk into the result.
#pragma once

#include "driver/parameters.hpp"
#include "driver/run_state.hpp"
#include "postproc/feature.hpp"

namespace zelk {

void radix_sort_MA(const Parameters& gp, MA** first, MA** last, unsigned mask, int blocks);
void sort_strand(const Parameters& gp, feature& f);
void merge_strands(const Parameters& gp, feature& forward, feature& reverse, MA** first,
                   MA** last);
// Merges one query chunk's list into gv.gv_result_first / gv_result_last.
void MergeSort_MALists(const Parameters& gp, RunState& gv, MA* first, MA* last);

}  // namespace zelk
