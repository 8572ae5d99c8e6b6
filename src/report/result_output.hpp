// The result output in the eleven modes of -d: zelk's own 0 positions, 1
// positions with statistics and the alignment text, 2 tabular with a
// "# Fields:" header, 3 light tabular, 4 BED-like, 5 PSL; and the standard
// formats 6 MAF, 7 SAM, 8 PAF, 9 BLAST tabular, 10 BED12 (report/*_output).
//
// Coordinates: an MA's [left1, right1) lies on the query chunk as searched;
// for a reverse MA that is the reverse complement chunk, and the forward
// region is [L - right1, L - left1) with L the chunk length. Modes 0 to 3
// print 1-based inclusive positions, modes 4 and 5 0-based half-open ones.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/parameters.hpp"
#include "core/run_state.hpp"

namespace zelk {

// Writes the mode's header and at most gp_output_limit MAs from `first`, in
// list order, to `out`; warnings go to `log`.
void result_output(const Parameters& gp, const RunState& gv, std::FILE* out, std::FILE* log,
                   const MA* first);

// 100 - 100 x 2 x (substitutions + gap columns) / (query span + other span +
// gap columns): the identity of modes 2 and 4.
double identity_percent(const MA& m);

// n! / (a! b! c! 3^n) for n = a + b + c substitutions spread over the three
// codon positions as (a, b, c); 1 when n is 0. Computed as the product
// 1/3 x 2/3 x ... x n/3 divided by 2..a, 2..b, 2..c, and in log space when
// that product overflows.
double triplet_probability(int a, int b, int c);

}  // namespace zelk
