/*
 * Measures the alignments of MAs and drops those that score too low or whose triplet composition
 * is too simple. compute_MA_stats resets the counters, lets walk_MA drive the pieces through
 * StatsWalk into count_pair and the gap counters, then turns the triplet tables into an entropy
 * and a mutual information. The tables in the feature are working space, overwritten by the next
 * MA counted. filter_MA_list unlinks the failing MAs from the feature's list; the version with
 * threads gives each thread a feature record of its own to count on, then rebuilds the list in its
 * old order.
 */
#include "align/alignment_stats.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <numeric>
#include <vector>

#include "align/traced_alignment.hpp"
#include "core/diagnostics.hpp"
#include "core/nucleotide_code.hpp"

namespace zelk {
namespace {

constexpr char kLeftName[] = "left_alignment_SG_stats_Border()";
constexpr char kBetweenName[] = "alignment_SG_stats_Border_noflush()";
constexpr char kRightName[] = "right_alignment_SG_stats_Border()";

// Pushes a symbol's 2-bit base (the seed keys' table: R reads as A, Y as C,
// U as T, other codes as A) into a rolling code.
inline std::uint32_t push_base(std::uint32_t code, std::uint8_t symbol) {
  // Base values 1, 2 and 3 pushed in turn leave 1 * 16 + 2 * 4 + 3 = 27 in the low six bits, the
  // index of that triplet in the tables of 64.
  return ((code << 2) | code_base[symbol & 31]) & RollingCodes::kMask;
}

inline bool complete(std::uint32_t code) { return (code & RollingCodes::kReset) == 0; }

void count_pair(std::uint8_t x, int u, std::uint8_t y, int w, RollingCodes& c, MA& ma, feature& f) {
  const int fx = fold_code(x);
  const int fy = fold_code(y);
  if (fx == fy) {
    c.code_match = push_base(c.code_match, x);
    if (complete(c.code_match)) ++f.trinuc_match[c.code_match];
  } else {
    // Identities before and after a mismatch must not join into one triplet of trinuc_match. code1
    // and code2 go on, as each follows its own sequence.
    c.code_match = RollingCodes::kReset;
    // The slot is the offset within the chunk modulo 3, not the distance from the MA's start:
    // offset 7 counts in slot 1.
    ++ma.mutations2[w % 3];
    ++ma.mutations1[u % 3];
    // A/G, C/T, and likewise K/S, W/M, V/D, H/B, R/N differ in bit 1 only.
    if ((fx ^ fy) == 2) {
      ++ma.transitions;
    } else {
      ++ma.transversions;
    }
  }
  c.code1 = push_base(c.code1, x);
  if (complete(c.code1)) ++f.trinuc1[c.code1];
  c.code2 = push_base(c.code2, y);
  if (complete(c.code2)) ++f.trinuc2[c.code2];
  // Complete and not AAA on both sides.
  if (c.code1 >= 1 && c.code1 <= 63 && c.code2 >= 1 && c.code2 <= 63) {
    ++f.trinuc_pairs[static_cast<int>(c.code1)][c.code2];
  }
}

// Counts the columns of a traced piece. Symbols facing a gap enter no
// trinucleotide; only the run of identities is broken.
struct StatsColumns {
  const std::uint8_t* first;
  const std::uint8_t* second;
  RollingCodes& codes;
  MA& ma;
  feature& f;

  void aligned(int u, int w) { count_pair(first[u], u, second[w], w, codes, ma, f); }
  void gap1(int /*u*/, bool opening) {
    // code1 and code2 stay as they are, so the next aligned pair continues the triplets begun
    // before the gap.
    codes.code_match = RollingCodes::kReset;
    ++ma.gap_columns;
    ++ma.gap_bases1;
    if (opening) ++ma.gap_opens1;
  }
  void gap2(int /*w*/, bool opening) {
    codes.code_match = RollingCodes::kReset;
    ++ma.gap_columns;
    ++ma.gap_bases2;
    if (opening) ++ma.gap_opens2;
  }
};

void stats_piece(const Parameters& gp, PieceKind kind, const char* name, const std::uint8_t* first,
                 int p1, int l1, const std::uint8_t* second, int p2, int l2, RollingCodes& codes,
                 MA& ma, feature& f) {
  std::FILE* const log = f.diagnostics.text;
  const PieceTrace trace = trace_piece(gp, kind, first, p1, l1, second, p2, l2, name, name, log);
  StatsColumns columns{first, second, codes, ma, f};
  walk_piece(trace, name, columns, log);
}

struct StatsWalk {
  const Parameters& gp;
  const std::uint8_t* first;
  const std::uint8_t* second;
  RollingCodes& codes;
  MA& ma;
  feature& f;

  void left(int p1, int l1, int p2, int l2) {
    left_alignment_SG_stats_Border(gp, first, p1, l1, second, p2, l2, codes, ma, f);
  }
  void stretch(int u, int w, int length) { tuple_stats(first, u, second, w, length, codes, ma, f); }
  void between(int p1, int l1, int p2, int l2) {
    alignment_SG_stats_Border_noflush(gp, first, p1, l1, second, p2, l2, codes, ma, f);
  }
  void right(int p1, int l1, int p2, int l2) {
    right_alignment_SG_stats_Border(gp, first, p1, l1, second, p2, l2, codes, ma, f);
  }
};

}  // namespace

void left_alignment_SG_stats_Border(const Parameters& gp, const std::uint8_t* first, int p1, int l1,
                                    const std::uint8_t* second, int p2, int l2, RollingCodes& codes,
                                    MA& ma, feature& f) {
  stats_piece(gp, PieceKind::kLeft, kLeftName, first, p1, l1, second, p2, l2, codes, ma, f);
}

void alignment_SG_stats_Border_noflush(const Parameters& gp, const std::uint8_t* first, int p1,
                                       int l1, const std::uint8_t* second, int p2, int l2,
                                       RollingCodes& codes, MA& ma, feature& f) {
  stats_piece(gp, PieceKind::kBetween, kBetweenName, first, p1, l1, second, p2, l2, codes, ma, f);
}

void right_alignment_SG_stats_Border(const Parameters& gp, const std::uint8_t* first, int p1,
                                     int l1, const std::uint8_t* second, int p2, int l2,
                                     RollingCodes& codes, MA& ma, feature& f) {
  stats_piece(gp, PieceKind::kRight, kRightName, first, p1, l1, second, p2, l2, codes, ma, f);
}

void tuple_stats(const std::uint8_t* first, int u, const std::uint8_t* second, int w, int length,
                 RollingCodes& codes, MA& ma, feature& f) {
  for (int k = 0; k < length; ++k) {
    count_pair(first[u + k], u + k, second[w + k], w + k, codes, ma, f);
  }
}

// Shannon entropy of the 64 counts in bits: 0 when one triplet holds all counts, at most log2(64)
// = 6 when all are equally frequent. Two triplets with 5 counts each have p = 0.5, the sum is ln
// 0.5 = -0.693, and the result is 1.
double triplet_entropy(const int* counts) {
  long total = 0;
  for (int k = 0; k < 64; ++k) total += counts[k];
  if (total == 0) return 0;
  double sum = 0;
  for (int k = 0; k < 64; ++k) {
    // 0 * log(0) would be NaN and spoil the whole sum.
    if (counts[k] == 0) continue;
    const double p = static_cast<double>(counts[k]) / static_cast<double>(total);
    sum += p * std::log(p);
  }
  return -sum / std::log(2.0);
}

// Sums p ln p over the diagonal cells, p being the cell's share of all pairs, and q ln q over the
// occupied cells off the diagonal, q taken from word_probabilities; the result, in bits, keeps its
// sign. One count at [5][5] and one at [5][9] with q = 0.25 give 0.5 * log2(0.5) + 0.25 *
// log2(0.25) = -1.
double triplet_mutual_information(const DirectTable<int>& table,
                                  const DirectTable<double>& word_probabilities) {
  long total = 0;
  for (int i = 0; i < 64; ++i) {
    for (int j = 0; j < 64; ++j) total += table[i][j];
  }
  if (total == 0) return 0;
  // Without a 64 x 64 probability table the off-diagonal cells add nothing.
  const bool have_q = word_probabilities.rows() >= 64 && word_probabilities.cols() >= 64;
  double sum = 0;
  for (int i = 0; i < 64; ++i) {
    for (int j = 0; j < 64; ++j) {
      if (table[i][j] == 0) continue;
      if (i == j) {
        const double p = static_cast<double>(table[i][j]) / static_cast<double>(total);
        sum += p * std::log(p);
      } else if (have_q) {
        // q ln q tends to 0 with q: a word pair of probability 0 adds nothing
        // (log would give -inf and the product NaN).
        const double q = word_probabilities[i][j];
        if (q > 0) sum += q * std::log(q);
      }
    }
  }
  return sum / std::log(2.0);
}

bool compute_MA_stats(const Parameters& gp, const DirectTable<double>& word_probabilities,
                      feature& f, MA& ma, const std::uint8_t* first, const std::uint8_t* second) {
  // True tells the caller to drop the MA. A score equal to the threshold is dropped too, before
  // anything is reset, so the MA's counters keep their earlier values.
  if (f.min_score >= ma.score) return true;

  // The column counters only add, so everything must start at zero. This also lets an MA be
  // measured a second time with the same result, which the filter with threads relies on when it
  // falls back to the serial one.
  for (int k = 0; k < 3; ++k) ma.mutations1[k] = ma.mutations2[k] = 0;
  ma.transitions = ma.transversions = 0;
  ma.gap_columns = ma.gap_bases1 = ma.gap_bases2 = ma.gap_opens1 = ma.gap_opens2 = 0;
  f.trinuc1.fill(0);
  f.trinuc2.fill(0);
  f.trinuc_match.fill(0);
  if (f.trinuc_pairs.rows() != 64 || f.trinuc_pairs.cols() != 64) {
    f.trinuc_pairs =
        allocate_or_fail("itable", "int_directtable()", [] { return DirectTable<int>(64, 64); });
  }
  f.trinuc_pairs.fill(0);

  // One set of codes serves the whole MA, so triplets run on across the borders of pieces.
  RollingCodes codes;
  StatsWalk walk{gp, first, second, codes, ma, f};
  walk_MA(ma, walk);

  // One low value among the three is enough: a repetitive stretch in either sequence, or no
  // complete triplet of identities (entropy 0), brings the minimum down.
  const double smallest =
      std::min({triplet_entropy(f.trinuc_match.data()), triplet_entropy(f.trinuc1.data()),
                triplet_entropy(f.trinuc2.data())});
  ma.entropy = static_cast<float>(smallest);
  ma.mutual_information =
      static_cast<float>(triplet_mutual_information(f.trinuc_pairs, word_probabilities));
  // An MA exactly at the minimum is kept. The comparison uses the entropy after rounding to float.
  return ma.entropy < gp.gp_entropy_min;
}

void filter_MA_list(const Parameters& gp, const DirectTable<double>& word_probabilities, feature& f,
                    const std::uint8_t* first, const std::uint8_t* second_data,
                    const int* chunkstart) {
  MA* kept_last = nullptr;
  MA* ma = f.MA_first;
  while (ma != nullptr) {
    // Read before the MA may go to FreeMA, after which its fields can no longer be relied on.
    MA* next = ma->next;
    const std::uint8_t* second = second_data + chunkstart[ma->chunk];
    if (compute_MA_stats(gp, word_probabilities, f, *ma, first, second)) {
      if (kept_last != nullptr) {
        kept_last->next = next;
      } else {
        f.MA_first = next;
      }
      FreeMA(f, ma);
    } else {
      kept_last = ma;
    }
    ma = next;
  }
  f.MA_last = kept_last;
  if (kept_last != nullptr) kept_last->next = nullptr;
}

void filter_MA_list(const Parameters& gp, const DirectTable<double>& word_probabilities, feature& f,
                    const std::uint8_t* first, const std::uint8_t* second_data,
                    const int* chunkstart, int threads, const TeamRun& run) {
  // An MA's work grows with its length: fewer letters a thread are not
  // worth starting it.
  constexpr long kMinLettersPerThread = 8192;
  std::vector<MA*> mas;
  std::vector<long> lengths;
  long letters = 0;
  for (MA* m = f.MA_first; m != nullptr; m = m->next) {
    mas.push_back(m);
    // An MA not above the threshold is dropped at once.
    const long length = f.min_score >= m->score
                            ? 0
                            : std::max(0, m->right1 - m->left1) + std::max(0, m->right2 - m->left2);
    lengths.push_back(length);
    letters += length;
  }
  const int n = static_cast<int>(mas.size());
  // 40000 letters allow at most 40000 / 8192 = 4 threads, however many are offered; below 16384
  // letters the count is under 2 and the serial filter does the work.
  threads = static_cast<int>(std::min<long>({threads, n, letters / kMinLettersPerThread}));
  if (threads < 2) {
    filter_MA_list(gp, word_probabilities, f, first, second_data, chunkstart);
    return;
  }
  // Each thread counts on a scratch record of its own and writes its
  // warnings to a buffer of its own; where each MA's warnings lie in it.
  struct Worker {
    feature scratch;
    TextBuffer text;
  };
  struct Warnings {
    int worker = 0;
    long begin = 0;
    long end = 0;
  };
  std::vector<std::unique_ptr<Worker>> workers;
  for (int t = 0; t < threads; ++t) {
    Worker& w = *workers.emplace_back(std::make_unique<Worker>());
    // compute_MA_stats tests the score against the min_score of the record it is given, so the
    // copy must agree with f.
    w.scratch.min_score = f.min_score;
    w.scratch.trinuc_pairs =
        allocate_or_fail("itable", "int_directtable()", [] { return DirectTable<int>(64, 64); });
    w.scratch.diagnostics = {w.text.open(), nullptr};
  }
  // The longest first, so that the threads end together.
  std::vector<std::size_t> order(mas.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return lengths[a] > lengths[b]; });
  // Elements of std::vector<bool> share bytes, and threads writing neighbouring ones would race;
  // separate chars do not.
  std::vector<char> dropped(mas.size(), 0);
  std::vector<Warnings> warnings(mas.size());
  std::vector<std::clock_t> helper_time(static_cast<std::size_t>(threads), 0);
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  run(
      threads,
      [&](int t) {
        const std::clock_t start = thread_cpu_clock();
        feature& scratch = workers[static_cast<std::size_t>(t)]->scratch;
        std::FILE* const log = scratch.diagnostics.text;
        // Each increment of next hands an index to one thread only, so an MA is written by a
        // single thread. i counts through the order of work, while results are stored under k, the
        // MA's position in the list.
        for (int i = next++; i < n && !failed; i = next++) {
          const std::size_t k = order[static_cast<std::size_t>(i)];
          // Only this thread writes to its buffer, so the bytes between the two ftell calls are
          // the warnings of MA k.
          const long begin = std::ftell(log);
          try {
            dropped[k] = compute_MA_stats(gp, word_probabilities, scratch, *mas[k], first,
                                          second_data + chunkstart[mas[k]->chunk]);
          } catch (...) {
            failed = true;  // the serial filter then says what went wrong, where it did
          }
          warnings[k] = {t, begin, std::ftell(log)};
        }
        if (t != 0) helper_time[static_cast<std::size_t>(t)] = thread_cpu_clock() - start;
      },
      [](int) {});
  for (const std::clock_t t : helper_time) f.time_postproc += t;
  // Falling back is possible because up to here neither the list's links nor the log of f has been
  // touched. The buffered warnings are discarded, so none appears twice.
  if (failed || next < n) {  // an MA left undone, or failed
    filter_MA_list(gp, word_probabilities, f, first, second_data, chunkstart);
    return;
  }
  std::vector<std::string_view> texts;
  for (const std::unique_ptr<Worker>& w : workers) texts.push_back(w->text.text());
  MA* kept_last = nullptr;
  f.MA_first = nullptr;
  // k follows the list and not the order of work, so warnings and kept MAs come out in the same
  // order as from the serial filter.
  for (std::size_t k = 0; k < mas.size(); ++k) {
    const Warnings& w = warnings[k];
    if (w.end > w.begin) {
      std::fwrite(texts[static_cast<std::size_t>(w.worker)].data() + w.begin, 1,
                  static_cast<std::size_t>(w.end - w.begin), f.diagnostics.text);
    }
    if (dropped[k] != 0) {
      FreeMA(f, mas[k]);
    } else {
      if (kept_last != nullptr) {
        kept_last->next = mas[k];
      } else {
        f.MA_first = mas[k];
      }
      kept_last = mas[k];
    }
  }
  f.MA_last = kept_last;
  // Links are rewritten only from one kept MA to the next. With A, B, C in the list and C dropped,
  // B still points to the freed C until this line.
  if (kept_last != nullptr) kept_last->next = nullptr;
}

}  // namespace zelk
