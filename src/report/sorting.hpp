// Sorting and merging of MA lists: the per-strand sort, the merge of the two
// strands of a query chunk, the sort by chunk blocks and the merge of a query
// chunk's list into the result list. Lists are the singly linked MA lists
// (relinked through `next`, never copied); higher keys come first. The
// criterion is gp.gp_ma_compare (0 to 8), the chunk group gp.gp_chunk_compare
// (4 to 8, -1 for none) and the sort group gp.gp_sort_group.
#pragma once

#include "core/feature.hpp"
#include "core/parameters.hpp"
#include "core/run_state.hpp"
#include "report/sort_criteria.hpp"

namespace zelk {

// Stable descending binary MSD radix sort of the list *first .. *last (both
// updated; the last element's next becomes null) on the key bits selected by
// mask and the lower ones (mask is 2^30 from outside). With blocks = 1, each
// run of adjacent elements of one chunk block follows the bits of its first
// element. The query chunk lengths of criterion 4 come from gv.
void radix_sort_MA(const Parameters& gp, const RunState& gv, MA** first, MA** last, unsigned mask,
                   int blocks);
// The same sort under explicit keys.
void radix_sort_MA(const SortKeys& keys, MA** first, MA** last, unsigned mask, int blocks);

// Sorts the strand's list: whole (gp_sort <= 19) or each run of equal chunk
// on its own. Criterion 4 uses f.query_size as the query chunk length.
void sort_strand(const Parameters& gp, feature& f);

// Merges the two sorted strand lists of one query chunk into *first/*last;
// on equal keys the reverse strand's element comes first. Both features'
// lists are empty afterwards.
void merge_strands(const Parameters& gp, feature& forward, feature& reverse, MA** first, MA** last);

// Merges one query chunk's list into gv.gv_result_first / gv_result_last
// (a corrupted list is reported on `log`).
void MergeSort_MALists(const Parameters& gp, RunState& gv, MA* first, MA* last, std::FILE* log);

}  // namespace zelk
