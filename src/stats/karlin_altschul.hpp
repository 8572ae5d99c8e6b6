// Karlin-Altschul statistics: composition probabilities, the composition
// correction of the matrix, lambda, K, the per-chunk minimal score, bit
// scores and E-values. Errors end the run with their "* Error : " message.
//
// "First file" is the query side, "second file" the scanned side; pair
// tables are indexed [base of the first file][base of the second file], bases
// A C G T = 0 1 2 3. Lambda and K read only the ACGT block (codes 0..3) of
// gp_substitution_matrix.
#pragma once

#include "core/direct_table.hpp"
#include "core/parameters.hpp"
#include "core/run_state.hpp"

namespace zelk {

// word_counts: the 64 trinucleotide counts of the first file, then the second.
// Entry [i][j] = c2[j] * c1[i] * (1 / (N1 * N2)); not finite when a file has
// no trinucleotide.
DirectTable<double> computeWordMutationProbabilities(const int* word_counts);
// base_counts: A C G T of each file; an all-zero half is set to 1 1 1 1.
BaseFrequencies computeBaseFrequencies(int* base_counts);
// Entry [i][j] = f2[j] * f1[i].
PairProbabilities computePairProbabilities(const BaseFrequencies& frequencies);
// Rescales the ACGT cells of the four case blocks of `matrix` (the
// gp_substitution_matrix; and their U copies) by the pair probabilities.
// Returns 1 when a cell changed.
int correctMatrixForBias(SubstitutionMatrix& matrix, const PairProbabilities& pair_probabilities);
// The positive root of sum P[i][j] exp(lambda S[i][j]) = 1, by bisection.
// Throws the lambda message when the expected score is not negative or no
// positive score can occur.
double computeLambda(const Parameters& gp, const PairProbabilities& pair_probabilities);
// K from the first 19 terms of the Karlin-Altschul series.
double computeK(const Parameters& gp, const PairProbabilities& pair_probabilities, double lambda);
// floor((1 / lambda) (ln(m K n) - ln E)); INT_MIN when that is not finite or
// not an int. m: query length, n: length of the second file.
int computeMinimalScore(double K, double lambda, long m, long n, double E);
double computeBitScore(double K, double lambda, int score);
double computeEvalue(double K, double lambda, long m, long n, int score);

}  // namespace zelk
