// Grouping: MAs that lie near each other on neighbouring diagonals are
// linked and merged over growing windows, before the filter.
//
// Each MA of a run (consecutive MAs of one chunk of the second sequence) is
// entered in the queue Q (by right2) and in the tree T (by its end diagonal
// right1 - right2) and linked to its best producers (MAs it may follow) and
// customers (MAs that may follow it). An MA leaves the sliding window when
// its right2 falls below the window's limit; if it and its best customer are each
// other's best partners and their tuple chains have a junction, the customer
// is absorbed into it. Absorbed MAs are freed at the end of the pass.
#pragma once

#include "core/feature.hpp"
#include "core/parameters.hpp"
#include "postproc/avl_tree.hpp"

namespace zelk {

// Called only when the strand's MA list is not empty. Does nothing but set
// MA_last->next to null when gp_window_coef <= 1.0. gv_size2 (the total
// length of the second file) is the limit of the final retirement of every
// pass. Returns the window of the last pass (0 when there was none).
int group_alignments(const Parameters& gp, feature& f, int gv_size2);

// The grouping's own state, the tree T and the queue Q, lives for one call
// of group_alignments and is passed to the routines of a pass.

// One pass over the run starting at *run_first with the window `window`, on
// T and Q (emptied first). `before` is the MA in front of the run (null when
// the run starts the list). Absorbed MAs are unlinked and freed; *run_first
// becomes the run's first surviving MA and f.MA_last its last one. Returns
// the first MA after the run (null at the end of the list).
MA* main_regroup(const Parameters& gp, feature& f, avl_tree& T, MAQueue& Q, int window,
                 MA** run_first, MA* before, int gv_size2);

// Links the tree element l (of MA X, the customer) to the MAs Y in T within
// reach (its producers).
void link_MA(const Parameters& gp, list_MA* l, feature& f, avl_tree& T);

// Retires from Q and T every MA whose right2 is below limit, absorbing
// customers where both are each other's best partners.
void window_deleter(const Parameters& gp, int limit, feature& f, avl_tree& T, MAQueue& Q);

// Takes the MA's element out of T (the node goes when its list empties) and
// returns it, not freed; null with a warning on `log` when the diagonal is
// missing.
list_MA* tree_q_delete(avl_tree& T, const MA* ma, std::FILE* log);

// Empties T and Q, freeing every element.
void clear_tree(feature& f, avl_tree& T, MAQueue& Q);

}  // namespace zelk
