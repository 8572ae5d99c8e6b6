// The three scanners: they index the query chunk, scan the other sequence
// for seed hits under the hit criterion, gather them into tuple lists and
// hand finished lists to chain assembly, which fills the feature's MA list.
//
// They read the patterns (gp_motif, gp_nb_seeds, gp_seeds_span_min),
// gp_rho, gp_delta, gp_hitcriterion, gp_xdrop, gp_tandem (self only),
// gp_trim, code_masked and the substitution matrix (-c 1), and f.min_score.
// They set f.tl_first/tl_last (a new head list), f.diag_offset (the query
// length, 0 for AssembleSelf), f.scan_pos, f.chunk (Assemble), the timers
// time_preproc, time_chain and time_align, and add to nb_keys_removed,
// nb_single_hit, nb_single_hit_tests, nb_single_hit_exts and
// nb_chains_built. Progress dots up to f.dots_limit. Each returns 0.
#pragma once

#include <cstdint>
#include <vector>

#include "core/feature.hpp"
#include "core/parameters.hpp"
#include "core/sequence_data.hpp"

namespace zelk {

// The diagonal shifts 0, -1, 1, ..., -gp_delta, gp_delta (gv_delta_shift).
std::vector<int> initialise_deltashift(const Parameters& gp);

// The query chunk against every chunk of `other`, one after another; the
// per-diagonal tables are cleared between chunks. With helper features in
// f.subject_workers, the chunks are scanned on
// as many more threads, each with its own tables, and the results (MA list,
// figures, text, dots, threshold) are those of the one-thread scan.
int Assemble(const Parameters& gp, const std::vector<int>& delta_shift, const std::uint8_t* query,
             int query_size, const SequenceData& other, feature& f);
// The reverse complement of the single chunk against its forward strand.
int AssembleReverse(const Parameters& gp, const std::vector<int>& delta_shift,
                    const std::uint8_t* query_rev, const std::uint8_t* forward, int size,
                    feature& f);
// The single chunk against itself (gp_tandem applies).
int AssembleSelf(const Parameters& gp, const std::vector<int>& delta_shift,
                 const std::uint8_t* chunk, int size, feature& f);

}  // namespace zelk
