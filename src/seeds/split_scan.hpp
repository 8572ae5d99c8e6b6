// The scan of one chunk split into ranges scanned side by side, with the
// results of the serial scan.
//
// A chunk has more ranges than threads; each thread takes the first range
// nobody has taken yet and runs it: it starts from empty per-diagonal rings
// at the range's first position, on a work feature of its own, which also
// assembles its finished tuple lists (any order will do: a list's result
// depends only on its tuples). At the end of the range the run goes on with
// what is, once an earlier run has agreed with it, the true state. If nobody
// has taken the next range yet, the run takes it over and scans it as its
// own (no stitching there). Otherwise it compares its state, at fixed digest
// points of that range, with the state the range's run had there, having
// started empty. The state that matters for the rest of the scan is small:
// the ring slots whose last hit ends at or after p + 1 - rho (no later window
// test or extension guard can pass on an older one), whether each holds a
// tuple, and the tuple lists these tuples belong to, whole. Once the two
// digests agree, the later run scans exactly as the true run would; the
// earlier run stops, assembles its lists but the shared ones, and hands
// these over to the later run, which has them already. A long alignment
// across a boundary delays the agreement, never prevents it: at worst the
// earlier run scans to the chunk's end.
//
// The stitch takes, in creation order, the lists of the run of range 0,
// then those the agreed runs created after their agreement points, run
// after run as the runs end; the flush schedule (seeds/flush_schedule.hpp)
// gives the order in which the serial scan would have assembled them, in
// which their MAs and texts are put back once every run has ended. Which
// thread ran which range, and when, changes nothing of this.
//
// Hit counts are taken from the true part of each run: from its agreement
// point (its start for the run of range 0) to the point where it stopped.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/feature.hpp"
#include "core/parameters.hpp"
#include "seeds/chain_assembly.hpp"
#include "seeds/flush_schedule.hpp"
#include "seeds/hit_detection.hpp"
#include "seeds/hit_processing.hpp"
#include "seeds/scan_loop.hpp"

namespace zelk {

// Hit counters of a run: nb_single_hit, nb_single_hit_tests, nb_single_hit_exts.
using HitCounts = std::array<int, 3>;

inline HitCounts hit_counts(const feature& f) {
  return {f.nb_single_hit, f.nb_single_hit_tests, f.nb_single_hit_exts};
}

// The state of a run after the hits of one position, as far as it can
// change the rest of the scan (see above).
struct ScanDigest {
  struct Slot {
    int diag;
    int pos;
    int list;   // rank of the tuple's list among `lists`, -1 for no tuple
    int index;  // the tuple's place in its list
    bool operator==(const Slot&) const = default;
  };
  struct TupleValue {
    int end;
    int diag;
    int size;
    bool operator==(const TupleValue&) const = default;
  };
  int position = -1;
  HitCounts hits{};
  std::vector<Slot> slots;         // by diagonal
  std::vector<int> lists;          // record id in its run of each list reached, in creation order
  std::vector<int> list_sizes;     // tuples of each of these lists
  std::vector<TupleValue> tuples;  // their tuples, list after list

  bool same_state(const ScanDigest& o) const {
    return slots == o.slots && list_sizes == o.list_sizes && tuples == o.tuples;
  }
};

// What a run knows of one of its tuple lists, in creation order.
struct ListRecord {
  // The first event of its run at or after the position whose hits created
  // it (see register_new_lists).
  int created = 0;
  int last_end = 0;
  // >= 0: index into details; kAssembledEmpty: assembled, with neither an
  // MA nor text; kUnassembled / kHandedOver: no result here.
  int result = 0;
};
inline constexpr int kAssembledEmpty = -1;
inline constexpr int kUnassembled = -1000;
inline constexpr int kHandedOver = -1001;

struct ListDetail {
  MA* first = nullptr;  // its MAs, linked, in the order made
  MA* last = nullptr;
  std::size_t text_begin = 0;  // its text in the run's text (f.diagnostics.text)
  std::size_t text_end = 0;
};

// Everything a run leaves for the stitch. A run is named by the range it
// started at; a range taken over by an earlier run has no run of its own
// (its outcome stays empty and no agreement leads to it).
struct RangeOutcome {
  std::vector<ListRecord> records;
  std::vector<ListDetail> details;
  int exit_run = -1;            // the run it agreed with, -1: it scanned to the chunk's end
  int exit_position = -1;       // the position where it did
  HitCounts exit_entry_hits{};  // that run's hit counts there
  std::vector<std::pair<int, int>> handed_over;  // (own record, the other run's record)
  HitCounts exit_hits{};
};

// A digest published at a digest point, and the run that published it.
struct PublishedDigest {
  const ScanDigest* digest = nullptr;  // null: that range's run failed
  int run = -1;
};

// The ranges and their digest points: 512, 1024, 2048, ... positions after
// each range's start (the agreement needs rho + the largest span at least),
// so a late agreement costs at most twice the necessary overlap.
//
// The ranges shrink along the chunk, the last an eighth of the first: the
// threads take them in order, so the last ones taken are short and the
// threads end close together (equal ranges left a thread scanning the last
// of them alone for up to a range's time).
struct RangePlan {
  std::vector<int> begin;  // first position of each range, then the chunk's length
  std::vector<std::vector<int>> points;

  // `ranges` ranges of at least one position each over [0, len), len >= ranges.
  static RangePlan make(int len, int ranges);
  int ranges() const { return static_cast<int>(points.size()); }
};

// One run of a split scan (see above) on its own feature f and detector det,
// which the caller has prepared for the chunk (det.set_chunk, f's strand
// fields, f.min_score). f's text sink writes at once into `text`, which
// tells the run where each list's text is without asking the stream.
template <ScanMode kMode>
class RangeRun {
 public:
  RangeRun(const Parameters& gp, const QueryIndex& qi, const std::uint8_t* query, int query_size,
           const std::uint8_t* other, int len, HitDetector<kMode>& det, feature& f,
           const std::string& text)
      : gp_(gp),
        qi_(qi),
        query_(query),
        query_size_(query_size),
        other_(other),
        len_(len),
        det_(det),
        f_(f),
        text_(text) {
    for (const SeedShape& s : qi.shapes) max_span_ = std::max(max_span_, s.span());
    text_end_ = text.size();
  }

  // Runs the run that starts at range i of plan. On entering each later
  // range m, take_over(m) says whether the run takes it over (nobody had
  // taken it). publish(m, j, digest) hands over the digest at point j of a
  // range m of its own; wait(m, j) returns the digest another run published
  // at point j of range m. Returns the outcome.
  template <class TakeOver, class Publish, class Wait>
  RangeOutcome run(const RangePlan& plan, int i, TakeOver&& take_over, Publish&& publish,
                   Wait&& wait) {
    f_.tl_first = f_.tl_last = CreateTupleList(f_.store);
    last_seen_ = f_.tl_first;
    const int n = plan.ranges();
    int next = i + 1;   // the next range to enter
    int k = i;          // the range the scan is in
    bool own = true;    // k is this run's: its first range, or one taken over
    std::size_t j = 0;  // the next digest point of range k
    ScanDigest agreed;
    // The positions where the run does anything but scan: flushes, range
    // entries and digest points; the first one from p on.
    auto next_event = [&](int p) {
      int e = (p + kFlushPeriod - 1) & ~(kFlushPeriod - 1);
      if (next < n) e = std::min(e, plan.begin[static_cast<std::size_t>(next)]);
      const std::vector<int>& points = plan.points[static_cast<std::size_t>(k)];
      if (j < points.size()) e = std::min(e, points[j]);
      return e;
    };
    // What the run does at event p; false: it stops there.
    auto at_event = [&](int p) __attribute__((noinline)) {
      register_new_lists(p);
      if (next < n && p == plan.begin[static_cast<std::size_t>(next)]) {
        k = next++;
        j = 0;
        own = take_over(k);
      }
      const std::vector<int>& points = plan.points[static_cast<std::size_t>(k)];
      if (j < points.size() && p == points[j]) {
        if (own) {
          publish(k, static_cast<int>(j), digest(p));
        } else if (const PublishedDigest later = wait(k, static_cast<int>(j));
                   later.digest != nullptr) {
          ScanDigest mine = digest(p);
          if (mine.same_state(*later.digest)) {
            out_.exit_run = later.run;
            out_.exit_position = p;
            out_.exit_entry_hits = later.digest->hits;
            for (std::size_t r = 0; r < mine.lists.size(); ++r) {
              out_.handed_over.emplace_back(mine.lists[r], later.digest->lists[r]);
            }
            agreed = std::move(mine);
            return false;
          }
        }
        ++j;
      }
      if ((p & (kFlushPeriod - 1)) == 0) {
        f_.account(f_.time_chain);
        assemble_finished(p);
        f_.account(f_.time_align);
      }
      event_ = next_event(p + 1);
      return true;
    };
    const int from = plan.begin[static_cast<std::size_t>(i)];
    event_ = next_event(from);
    scan_positions(
        gp_, det_, qi_, other_, len_, from, [&](int p) { return p < event_ || at_event(p); }, f_);
    // The lists created after the last event (the run stops only at events),
    // as created at the chunk's last position, which no event follows.
    register_new_lists(len_ - 1);
    out_.exit_hits = hit_counts(f_);
    // What is left is final, but for the lists the later run goes on with.
    std::vector<int> handed;
    for (const int r : agreed.lists) handed.push_back(r);
    std::sort(handed.begin(), handed.end());
    f_.account(f_.time_chain);
    assemble_rest(handed);
    f_.account(f_.time_align);
    return std::move(out_);
  }

 private:
  // Records the lists created since the last event, as created at event p:
  // the stitch and the flush schedule compare creation positions only with
  // events (flush positions and agreement points), and a list created at c
  // is created at or before an event e exactly when the first event at or
  // after c is, so the scan need not look for new lists at every position.
  void register_new_lists(int p) {
    while (last_seen_ != f_.tl_last) {
      last_seen_ = last_seen_->next;
      open_.push_back(static_cast<int>(out_.records.size()));
      out_.records.push_back({p, 0, kUnassembled});
    }
  }

  static int largest_end(const tuple_list* tl) {
    int e = tl->tuples->end;
    for (const tuple* t = tl->tuples; t != nullptr; t = t->next) e = std::max(e, t->end);
    return e;
  }

  // Assembles the lists no later hit can reach (all tuples end before
  // p - hit_window), but the newest, as a serial flush at p would.
  void assemble_finished(int p) {
    const int alive_limit = p - gp_.gp_hit_window;
    tuple_list* cur = f_.tl_first->next;
    std::size_t kept = 0;
    for (std::size_t o = 0; o < open_.size(); ++o, cur = cur->next) {
      const int id = open_[o];
      if (cur != f_.tl_last && largest_end(cur) < alive_limit) {
        take(cur, id);
      } else {
        open_[kept++] = id;
      }
    }
    open_.resize(kept);
    assemble_taken();
  }

  // Assembles every list left, but those in `handed` (sorted record ids),
  // which are dropped: the later run holds them.
  void assemble_rest(const std::vector<int>& handed) {
    tuple_list* cur = f_.tl_first->next;
    for (const int id : open_) {
      if (std::binary_search(handed.begin(), handed.end(), id)) {
        out_.records[static_cast<std::size_t>(id)].result = kHandedOver;
        unlinked_.push_back(cur);
      } else {
        take(cur, id);
      }
      cur = cur->next;
    }
    open_.clear();
    assemble_taken();
  }

  void take(tuple_list* tl, int id) {
    out_.records[static_cast<std::size_t>(id)].last_end = largest_end(tl);
    taken_.push_back(tl);
    taken_ids_.push_back(id);
    unlinked_.push_back(tl);
  }

  // Assembles the lists taken (their first gaps scored in batches), then
  // removes them, and those dropped, from the run's lists (`unlinked_` holds
  // both in list order).
  void assemble_taken() {
    f_.MA_first = f_.MA_last = nullptr;
    ChainTupleLists(gp_, taken_, query_, query_size_, other_, len_, f_,
                    [&](std::size_t i) { record_result(taken_ids_[i]); });
    tuple_list* pred = f_.tl_first;
    tuple_list* cur = pred->next;
    for (const tuple_list* next : unlinked_) {
      while (cur != next) {
        pred = cur;
        cur = cur->next;
      }
      RemoveTupleList(f_.store, &cur, &pred, &f_.tl_last);
    }
    taken_.clear();
    taken_ids_.clear();
    unlinked_.clear();
  }

  // The MAs and text the assembly of list `id` has just made.
  void record_result(int id) {
    ListRecord& rec = out_.records[static_cast<std::size_t>(id)];
    // Nothing but the assembly writes to the run's text: the list's text
    // starts where the last one's ended.
    const std::size_t text_begin = text_end_;
    const std::size_t text_end = text_end_ = text_.size();
    if (f_.MA_first == nullptr && text_end == text_begin) {
      rec.result = kAssembledEmpty;
      return;
    }
    rec.result = static_cast<int>(out_.details.size());
    out_.details.push_back({f_.MA_first, f_.MA_last, text_begin, text_end});
    f_.MA_first = f_.MA_last = nullptr;
  }

  // The digest after the hits of position p. The slots that matter were
  // written by the hits of the positions q with q + span >= p + 1 - rho, so
  // their diagonals are those of these hits, found again in the index.
  ScanDigest digest(int p) {
    ScanDigest d;
    d.position = p;
    d.hits = hit_counts(f_);
    const int theta = p + 1 - gp_.gp_rho;
    const int q0 = std::max(0, theta - max_span_);
    diags_.clear();
    WindowReader reader(other_, len_, gp_.code_masked, q0);
    const int diag_offset = f_.diag_offset;
    for (int q = q0; q <= p; ++q) {
      if (q > q0) reader.advance();
      for (std::size_t k = 0; k < qi_.shapes.size(); ++k) {
        const int span = qi_.shapes[k].span();
        if (q > len_ - span || q + span < theta) continue;
        const int key = reader.key(qi_.shapes[k]);
        if (key < 0) continue;
        const int off = q + span;
        const int r_stop = hit_r_stop<kMode>(len_, off, gp_.gp_tandem);
        for (const int* r = qi_.index[k].begin_of(key); r != qi_.index[k].end_of(key); ++r) {
          if (kMode != ScanMode::kAssemble && *r >= r_stop) break;
          diags_.push_back(diag_offset + off - *r);
        }
      }
    }
    std::sort(diags_.begin(), diags_.end());
    diags_.erase(std::unique(diags_.begin(), diags_.end()), diags_.end());

    // The tuples the slots hold, then the open lists holding them.
    std::vector<std::pair<const tuple*, std::size_t>> held;  // tuple, slot entry
    for (const int g : diags_) {
      const int z = det_.pos_at(g);
      if (z < theta) continue;
      const tuple* t = det_.ptr_at(g);
      if (t != nullptr) held.emplace_back(t, d.slots.size());
      d.slots.push_back({g, z, -1, 0});
    }
    std::sort(held.begin(), held.end());
    // The held tuples are recent: one that ends before the earliest of them
    // is none of them, which spares most of the searches.
    int held_from = INT_MAX;
    for (const auto& h : held) held_from = std::min(held_from, h.first->end);
    const tuple_list* tl = f_.tl_first->next;
    for (std::size_t o = 0; o < open_.size() && !held.empty(); ++o, tl = tl->next) {
      bool reached = false;
      for (const tuple* t = tl->tuples; t != nullptr && !reached; t = t->next) {
        if (t->end < held_from) continue;
        const auto it =
            std::lower_bound(held.begin(), held.end(), std::make_pair(t, std::size_t{0}));
        reached = it != held.end() && it->first == t;
      }
      if (!reached) continue;
      const int rank = static_cast<int>(d.lists.size());
      d.lists.push_back(open_[o]);
      int index = 0;
      for (const tuple* t = tl->tuples; t != nullptr; t = t->next, ++index) {
        d.tuples.push_back({t->end, t->diag, t->size});
        for (auto it =
                 std::lower_bound(held.begin(), held.end(), std::make_pair(t, std::size_t{0}));
             it != held.end() && it->first == t; ++it) {
          d.slots[it->second].list = rank;
          d.slots[it->second].index = index;
        }
      }
      d.list_sizes.push_back(index);
    }
    return d;
  }

  const Parameters& gp_;
  const QueryIndex& qi_;
  const std::uint8_t* query_;
  int query_size_;
  const std::uint8_t* other_;
  int len_;
  HitDetector<kMode>& det_;
  feature& f_;
  int max_span_ = 0;
  tuple_list* last_seen_ = nullptr;
  int event_ = 0;  // the next event of the run
  const std::string& text_;
  std::size_t text_end_ = 0;                 // the length of the run's text
  std::vector<int> open_;                    // record ids of the open lists, in list order
  std::vector<tuple_list*> taken_;           // lists to assemble now, in list order
  std::vector<int> taken_ids_;               // their record ids
  std::vector<const tuple_list*> unlinked_;  // those and the lists dropped, in list order
  std::vector<int> diags_;
  RangeOutcome out_;
};

// The stitch (see above), run after run along the agreements from run 0,
// as the runs end, and the replay of the flushes as far as the lists'
// lives are known; what the replay puts into the strand's feature is kept
// as steps, put there by finish once every run has ended.
class RangeStitch {
  // A step of the replay: the dots of a flush (run -1, at its position) or
  // a list's results (detail `at` of run `run`).
  struct Step {
    int run;
    int at;
  };
  // (Defined before finish, which calls it: clang needs a deduced return
  // type seen before its use.)
  auto record_step() {
    return [this](int i) {
      const ListResult& res = results_[static_cast<std::size_t>(i)];
      if (res.run >= 0) steps_.push_back({res.run, res.detail});
    };
  }

 public:
  RangeStitch(int len, int hit_window) : len_(len), replay_(len, hit_window) {}

  // The run the stitch takes next; -1 once it has taken the last one.
  int next_run() const { return run_; }
  // The run that next_run() agreed with, which must have ended too to be
  // taken; -1 when it scanned to the chunk's end.
  int needs(const std::vector<RangeOutcome>& ranges) const {
    return ranges[static_cast<std::size_t>(run_)].exit_run;
  }
  // Takes run next_run(), then replays every flush whose lists are known.
  void take(const std::vector<RangeOutcome>& ranges);

  // Once every run has ended without failing: the runs left, the flushes
  // left, then the results put into f as the serial scan of the chunk
  // leaves them: the lists' MAs appended to f's list in the serial order,
  // the counters of the scan and of the assembly added. At each flush P,
  // draw_dots(P) runs; then each list's text is written to f's sink, in
  // order. texts[i] is run i's text.
  template <class DrawDots>
  void finish(const std::vector<RangeOutcome>& ranges, const std::vector<std::string_view>& texts,
              feature& f, DrawDots&& draw_dots) {
    while (run_ >= 0) take(ranges);
    replay_.finish(
        lives_,
        [&](int P, bool) {
          steps_.push_back({-1, P});
        },
        record_step());
    for (const Step& step : steps_) {
      if (step.run < 0) {
        draw_dots(step.at);
        continue;
      }
      const ListDetail& d =
          ranges[static_cast<std::size_t>(step.run)].details[static_cast<std::size_t>(step.at)];
      if (d.text_end > d.text_begin) {
        std::fwrite(texts[static_cast<std::size_t>(step.run)].data() + d.text_begin, 1,
                    d.text_end - d.text_begin, f.diagnostics.text);
      }
      if (d.first == nullptr) continue;
      for (const MA* m = d.first;; m = m->next) {
        ++f.nb_align_detected;
        if (m == d.last) break;
      }
      if (f.MA_last != nullptr) {
        f.MA_last->next = d.first;
      } else {
        f.MA_first = d.first;
      }
      f.MA_last = d.last;
      f.MA_last->next = nullptr;
    }
    f.nb_single_hit += hits_[0];
    f.nb_single_hit_tests += hits_[1];
    f.nb_single_hit_exts += hits_[2];
    f.nb_chains_built += static_cast<int>(lives_.size());
    f.nb_align_tested += static_cast<int>(lives_.size());
  }

 private:
  // Where a list's MAs and text are: the run that assembled it and the
  // detail there, or no run when it made neither.
  struct ListResult {
    int run = -1;
    int detail = 0;
  };

  int len_;
  // The lists in creation order: their lives (for the flush order) and
  // results, from their final records; a list handed over to a run not yet
  // taken is not settled (its life and result are those of the later run).
  std::vector<ListLife> lives_;
  std::vector<ListResult> results_;
  std::vector<char> settled_;
  HitCounts hits_{};
  int run_ = 0;     // the next run
  int entry_ = -1;  // its agreement point
  HitCounts entry_hits_{};
  // The lists the next run was handed at its agreement point: (its record,
  // where the list stands in lives_), by record.
  std::vector<std::pair<int, int>> inherited_;
  FlushReplay replay_;
  std::vector<Step> steps_;
};

}  // namespace zelk
