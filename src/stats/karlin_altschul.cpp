// Karlin-Altschul statistics of ungapped local alignment scores under the
// sequence composition: lambda (bisection), K (the series over the sums of
// scores), the score threshold of a query chunk, bit scores and E-values;
// and the composition probabilities and matrix correction they start from.
#include "stats/karlin_altschul.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/fatal.hpp"

namespace zelk {
namespace {

using ScoreBlock = std::array<std::array<double, 4>, 4>;

constexpr const char* kLambdaError =
    "* Error : \"Lambda value cannot be computed\\n\" \" Most common reason is a strong AT/GC "
    "sequence bias ...\\n\" \" Please fix it with the -L option, or change the scoring system "
    "with the -C parameter\\n\" \" Example : -C 5,-4\\n\" \n";
constexpr const char* kKRangeError =
    "* Error : \"compute K is not possible, because the scores given (-C parameter) are too "
    "large\\n\" \n";
constexpr const char* kKExponentError = "* Error : \"compute K,  exponent is too large\\n\" \n";

constexpr long long kMaxKRange = 4194304;
constexpr int kKTerms = 19;

// Truncates towards zero. NaN and values outside the int range give INT_MIN,
// as the x86-64 conversion instruction does, without undefined behaviour.
int truncate_to_int(double v) {
  if (v > -2147483649.0 && v < 2147483648.0) return static_cast<int>(v);
  return INT_MIN;
}

// The ACGT block of the matrix (codes 0..3), as doubles.
ScoreBlock acgt_block(const Parameters& gp) {
  ScoreBlock s{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) s[i][j] = gp.gp_substitution_matrix[i][j];
  }
  return s;
}

// f(x) = sum over i, j of P[i][j] exp(x S[i][j]), summed row by row.
double moment(const ScoreBlock& s, const PairProbabilities& p, double x) {
  double sum = 0.0;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) sum += p[i][j] * std::exp(x * s[i][j]);
  }
  return sum;
}

}  // namespace

DirectTable<double> computeWordMutationProbabilities(const int* word_counts) {
  const int* c1 = word_counts;
  const int* c2 = word_counts + 64;
  // Unsigned sums; 64 bits so that no count total can wrap.
  std::uint64_t n1 = 0;
  std::uint64_t n2 = 0;
  for (int w = 0; w < 64; ++w) {
    n1 += static_cast<std::uint32_t>(c1[w]);
    n2 += static_cast<std::uint32_t>(c2[w]);
  }
  const double inverse = 1.0 / (static_cast<double>(n1) * static_cast<double>(n2));
  // One block holds the row pointers and the values; its failure is reported
  // as that of the first of them.
  DirectTable<double> table =
      allocate_or_fail("probabilities", "computeWordMutationProbabilities()",
                       [] { return DirectTable<double>(64, 64); });
  for (int i = 0; i < 64; ++i) {
    double* row = table[i];
    // In double: the product of two counts can exceed the int range.
    const double count1 = c1[i];
    for (int j = 0; j < 64; ++j) row[j] = static_cast<double>(c2[j]) * count1 * inverse;
  }
  return table;
}

BaseFrequencies computeBaseFrequencies(int* base_counts) {
  BaseFrequencies frequencies{};
  for (int file = 0; file < 2; ++file) {
    int* counts = base_counts + 4 * file;
    long long sum = 0;
    for (int b = 0; b < 4; ++b) sum += counts[b];
    if (sum == 0) {
      // A file without A, C, G or T counts as uniform.
      for (int b = 0; b < 4; ++b) counts[b] = 1;
      sum = 4;
    }
    const double inverse = 1.0 / static_cast<double>(sum);
    for (int b = 0; b < 4; ++b) frequencies[file][b] = inverse * counts[b];
  }
  return frequencies;
}

PairProbabilities computePairProbabilities(const BaseFrequencies& frequencies) {
  PairProbabilities pairs{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) pairs[i][j] = frequencies[1][j] * frequencies[0][i];
  }
  return pairs;
}

int correctMatrixForBias(SubstitutionMatrix& matrix, const PairProbabilities& pair_probabilities) {
  // 1/16 is the pair probability of a uniform composition: matches of
  // frequent pairs shrink, mismatches of frequent pairs grow.
  const double ln_uniform = std::log(0.0625);
  SubstitutionMatrix& m = matrix;
  int changed = 0;
  for (int row_base : {0, 16}) {
    for (int col_base : {0, 16}) {
      for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
          const double ln_p = std::log(pair_probabilities[i][j] + 0.01);
          const int old_value = m[row_base + i][col_base + j];
          int value;
          if (i == j) {
            const double a = std::fabs(ln_p / ln_uniform);
            value = truncate_to_int(std::fma(a, old_value, 0.5));
          } else {
            const double a = std::fabs(ln_uniform / ln_p);
            value = truncate_to_int(std::fma(a, old_value, -0.5));
          }
          if (value != old_value) changed = 1;
          m[row_base + i][col_base + j] = value;
          // U (row and column 7 of the block) scores like T.
          if (i == 3) m[row_base + 7][col_base + j] = value;
          if (j == 3) m[row_base + i][col_base + 7] = value;
          if (i == 3 && j == 3) m[row_base + 7][col_base + 7] = value;
        }
      }
    }
  }
  return changed;
}

double computeLambda(const Parameters& gp, const PairProbabilities& pair_probabilities) {
  const ScoreBlock s = acgt_block(gp);
  const PairProbabilities& p = pair_probabilities;
  double expected = 0.0;
  bool positive_possible = false;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      expected += s[i][j] * p[i][j];
      if (s[i][j] > 0 && p[i][j] > 0) positive_possible = true;
    }
  }
  if (!(expected < 0)) fatal_error(kLambdaError);
  // Without a positive score that can occur, f stays below 1 for every x > 0
  // and the bracket below would grow for ever.
  if (!positive_possible) fatal_error(kLambdaError);

  double low = 0.0;
  double high = 1.0;
  if (!(moment(s, p, 1.0) >= 1)) {
    low = 1.0;
    high = 2.0;
    while (moment(s, p, high) < 1) {
      low = high;
      high = 2 * high;
    }
  }
  double mid = 0.0;
  while (high - low > 1e-9) {
    mid = (low + high) / 2;
    if (moment(s, p, mid) > 1) {
      high = mid;
    } else {
      low = mid;
    }
  }
  return mid;
}

double computeK(const Parameters& gp, const PairProbabilities& pair_probabilities, double lambda) {
  const PairProbabilities& p = pair_probabilities;
  int score[4][4];
  int smax = 0;
  int smin = 0;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      score[i][j] = gp.gp_substitution_matrix[i][j];
      smax = std::max(smax, score[i][j]);
      smin = std::min(smin, score[i][j]);
    }
  }
  // 64-bit: the score range of an arbitrary matrix can exceed the int range.
  const long long range = static_cast<long long>(smax) - smin + 1;
  const long long count = range * 20 + 1;
  if (count > kMaxKRange) fatal_error(kKRangeError);

  const std::size_t size = static_cast<std::size_t>(count);
  std::vector<double> pr =
      allocate_or_fail("pr", "computeK()", [&] { return std::vector<double>(size); });
  std::vector<double> pr_new =
      allocate_or_fail("pr_new", "computeK()", [&] { return std::vector<double>(size); });
  const long long low_x = -static_cast<long long>(smin);  // |smin|
  const long long o = low_x * 20;                         // index of the sum 0
  const long long high_x = count - smax - 1;
  pr[static_cast<std::size_t>(o)] = 1.0;

  double a = 0.0;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) a += p[i][j] * score[i][j] * std::exp(lambda * score[i][j]);
  }

  // exp(lambda s) of every negative sum s, index o + s; the same in every term.
  std::vector<double> weight(static_cast<std::size_t>(o));
  for (long long s = -o; s < 0; ++s) {
    const double e = std::exp(lambda * static_cast<double>(s));
    if (e > 1e17) fatal_error(kKExponentError);
    weight[static_cast<std::size_t>(o + s)] = e;
  }

  double sigma = 0.0;
  for (int k = 1; k <= kKTerms; ++k) {
    const double* current = pr.data();
    double* next = pr_new.data();
    for (long long x = low_x; x <= high_x; ++x) {
      const double mass = current[x];
      // A zero mass would only add exact zeros.
      if (mass == 0.0) continue;
      for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) next[x + score[i][j]] += mass * p[i][j];
      }
    }
    std::fill(pr.begin(), pr.end(), 0.0);
    double negative = 0.0;
    for (long long s = -o; s < 0; ++s)
      negative += weight[static_cast<std::size_t>(o + s)] * next[o + s];
    double non_negative = 0.0;
    for (long long x = o; x < count; ++x) non_negative += next[x];
    sigma += (negative + non_negative) / k;
    std::swap(pr, pr_new);
  }
  return std::exp(-2 * sigma) / (a * lambda) * lambda / (1 - std::exp(-lambda));
}

int computeMinimalScore(double K, double lambda, long m, long n, double E) {
  const double x =
      (1 / lambda) * (std::log(static_cast<double>(m) * K * static_cast<double>(n)) - std::log(E));
  // floor leaves values of 2^52 and more as they are; what does not fit an
  // int (or is NaN) becomes INT_MIN.
  return truncate_to_int(std::floor(x));
}

double computeBitScore(double K, double lambda, int score) {
  return (score * lambda - std::log(K)) / std::log(2.0);
}

double computeEvalue(double K, double lambda, long m, long n, int score) {
  return K * std::exp(-lambda * score) * static_cast<double>(m) * static_cast<double>(n);
}

}  // namespace zelk
