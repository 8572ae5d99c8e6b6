// Karlin-Altschul statistics: composition probabilities, the composition
// correction of the matrix, lambda, K, the per-chunk minimal score, bit
// scores and E-values. Errors end the run with their "* Error : " message.
#pragma once

#include "align/direct_table.hpp"
#include "driver/parameters.hpp"
#include "driver/run_state.hpp"

namespace zelk {

// word_counts: the 64 trinucleotide counts of the first file, then the second.
DirectTable<double> computeWordMutationProbabilities(const int* word_counts);
// base_counts: A C G T of each file; an all-zero half is set to 1 1 1 1.
BaseFrequencies computeBaseFrequencies(int* base_counts);
PairProbabilities computePairProbabilities(const BaseFrequencies& frequencies);
// Returns 1 when a cell of gp_substitution_matrix changed.
int correctMatrixForBias(Parameters& gp, const PairProbabilities& pair_probabilities);
double computeLambda(const Parameters& gp, const PairProbabilities& pair_probabilities);
double computeK(const Parameters& gp, const PairProbabilities& pair_probabilities, double lambda);
int computeMinimalScore(double K, double lambda, long m, long n, double E);
double computeBitScore(double K, double lambda, int score);
double computeEvalue(double K, double lambda, long m, long n, int score);

}  // namespace zelk
