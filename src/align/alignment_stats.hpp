// The filter: every MA of a strand is realigned piece by piece with
// tracebacks; substitutions, gaps and trinucleotides are counted, and MAs
// whose score is not above min_score or whose entropy is too low are dropped.
//
// Sequence 1 ("first") is the query chunk as searched (the feature's query),
// sequence 2 ("second") the MA's chunk of the second file; offsets are 0-based
// within them. Substitutions are counted by offset mod 3 on each side.
#pragma once

#include <cstdint>

#include "core/direct_table.hpp"
#include "core/feature.hpp"
#include "core/parameters.hpp"
#include "core/team_run.hpp"

namespace zelk {

// second_data: the whole second file; chunkstart: its chunk offsets.
// word_probabilities: the 64 x 64 table of the statistics (mutual information).
void filter_MA_list(const Parameters& gp, const DirectTable<double>& word_probabilities, feature& f,
                    const std::uint8_t* first, const std::uint8_t* second_data,
                    const int* chunkstart);

// The same filter with the MAs' statistics computed by up to `threads`
// bodies of `run` (an MA's statistics depend on it and the sequences alone),
// the longest MAs first; the MAs are then dropped, and their warnings
// written, in list order.
void filter_MA_list(const Parameters& gp, const DirectTable<double>& word_probabilities, feature& f,
                    const std::uint8_t* first, const std::uint8_t* second_data,
                    const int* chunkstart, int threads, const TeamRun& run);

// Entropy in bits (at most 6) of 64 trinucleotide counts; 0 when all are 0.
double triplet_entropy(const int* counts);

// Bits. Cells i == j contribute p ln p with p their share of the table;
// cells i != j contribute q ln q with q = word_probabilities[i][j].
double triplet_mutual_information(const DirectTable<int>& table,
                                  const DirectTable<double>& word_probabilities);

// The three rolling trinucleotide codes of one MA's walk, carried from piece
// to piece. Layout: the last three 2-bit bases in bits 0..5 (oldest highest),
// a marker in bits 26..31 that three pushes shift out; complete when no
// marker bit is left.
struct RollingCodes {
  static constexpr std::uint32_t kReset = 0xFC000000u;
  static constexpr std::uint32_t kMask = 0xFC00003Fu;
  std::uint32_t code1 = kReset;       // sequence-1 symbols of aligned pairs
  std::uint32_t code2 = kReset;       // sequence-2 symbols of aligned pairs
  std::uint32_t code_match = kReset;  // symbols of identical pairs
};

// Recomputes the MA's counters, entropy and mutual information and answers
// true (drop) when its score is not above f.min_score (then nothing is
// computed) or its entropy is below gp_entropy_min. Uses the feature's
// trinucleotide tables as work space.
bool compute_MA_stats(const Parameters& gp, const DirectTable<double>& word_probabilities,
                      feature& f, MA& ma, const std::uint8_t* first, const std::uint8_t* second);

// The piece routines: add the piece's columns to the MA's counters and the
// feature's tables. The left piece's offsets are its ends (the first tuple's
// start): it covers first[p1 - l1, p1) and second[p2 - l2, p2).
void left_alignment_SG_stats_Border(const Parameters& gp, const std::uint8_t* first, int p1, int l1,
                                    const std::uint8_t* second, int p2, int l2, RollingCodes& codes,
                                    MA& ma, feature& f);
void alignment_SG_stats_Border_noflush(const Parameters& gp, const std::uint8_t* first, int p1,
                                       int l1, const std::uint8_t* second, int p2, int l2,
                                       RollingCodes& codes, MA& ma, feature& f);
void right_alignment_SG_stats_Border(const Parameters& gp, const std::uint8_t* first, int p1,
                                     int l1, const std::uint8_t* second, int p2, int l2,
                                     RollingCodes& codes, MA& ma, feature& f);
// An ungapped stretch: first[u + k] against second[w + k], k < length.
void tuple_stats(const std::uint8_t* first, int u, const std::uint8_t* second, int w, int length,
                 RollingCodes& codes, MA& ma, feature& f);

}  // namespace zelk
