#include "seeds/split_scan.hpp"

#include <algorithm>
#include <cmath>

namespace zelk {

RangePlan RangePlan::make(int len, int ranges) {
  constexpr double kFirstOverLast = 8;
  RangePlan plan;
  // Range i weighs q^i; the positions before range i are len times the
  // weight of the ranges before it.
  const double q = ranges > 1 ? std::pow(1 / kFirstOverLast, 1.0 / (ranges - 1)) : 1;
  double total = 0;
  for (int i = 0; i < ranges; ++i) total += std::pow(q, i);
  double before = 0;
  for (int i = 0; i < ranges; ++i) {
    const int at = i == 0 ? 0 : static_cast<int>(static_cast<double>(len) * (before / total));
    plan.begin.push_back(i == 0 ? 0 : std::clamp(at, plan.begin.back() + 1, len - (ranges - i)));
    before += std::pow(q, i);
  }
  plan.begin.push_back(len);
  plan.points.resize(static_cast<std::size_t>(ranges));
  for (int i = 1; i < ranges; ++i) {
    const long long b = plan.begin[static_cast<std::size_t>(i)];
    const long long e = plan.begin[static_cast<std::size_t>(i) + 1];
    for (long long d = 512; b + d < e; d *= 2) {
      plan.points[static_cast<std::size_t>(i)].push_back(static_cast<int>(b + d));
    }
  }
  return plan;
}

StitchedScan stitch_ranges(const std::vector<RangeOutcome>& ranges) {
  StitchedScan s;
  std::size_t total = 0;
  for (const RangeOutcome& run : ranges) total += run.records.size();
  s.lives.reserve(total);
  s.results.reserve(total);
  // List `at` has its final record in run r: its life and result from there.
  auto take = [&](std::size_t at, int r, const ListRecord& l) {
    s.lives[at] = {l.created, l.last_end};
    s.results[at] = l.result >= 0 ? ListResult{r, l.result} : ListResult{};
  };
  // The lists run r was handed at its agreement point: (its record, where
  // the list stands in s.lives), by record. Its other lists created up to
  // there are copies of lists the earlier runs assembled.
  std::vector<std::pair<int, int>> inherited;
  std::size_t r = 0;
  int entry = -1;  // the agreement point of run r
  HitCounts entry_hits{};
  for (;;) {
    const RangeOutcome& run = ranges[r];
    // Records are in creation order: run r's own lists are those after entry.
    const int first_own = static_cast<int>(
        std::partition_point(run.records.begin(), run.records.end(),
                             [&](const ListRecord& l) { return l.created <= entry; }) -
        run.records.begin());
    const int base = static_cast<int>(s.lives.size());
    s.lives.resize(s.lives.size() + run.records.size() - static_cast<std::size_t>(first_own));
    s.results.resize(s.lives.size());
    for (int id = first_own; id < static_cast<int>(run.records.size()); ++id) {
      take(static_cast<std::size_t>(base + id - first_own), static_cast<int>(r),
           run.records[static_cast<std::size_t>(id)]);
    }
    for (int c = 0; c < 3; ++c) s.hits[c] += run.exit_hits[c] - entry_hits[c];
    if (run.exit_run < 0) break;
    const int next = run.exit_run;
    const RangeOutcome& later_run = ranges[static_cast<std::size_t>(next)];
    std::vector<std::pair<int, int>> handed;
    for (const auto& [own, later] : run.handed_over) {
      const int at = own >= first_own ? base + own - first_own
                                      : std::lower_bound(inherited.begin(), inherited.end(),
                                                         std::make_pair(own, 0))
                                            ->second;
      take(static_cast<std::size_t>(at), next, later_run.records[static_cast<std::size_t>(later)]);
      handed.emplace_back(later, at);
    }
    std::sort(handed.begin(), handed.end());
    inherited = std::move(handed);
    entry = run.exit_position;
    entry_hits = run.exit_entry_hits;
    r = static_cast<std::size_t>(next);
  }
  return s;
}

}  // namespace zelk
