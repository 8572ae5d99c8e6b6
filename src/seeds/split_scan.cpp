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

void RangeStitch::take(const std::vector<RangeOutcome>& ranges) {
  const RangeOutcome& run = ranges[static_cast<std::size_t>(run_)];
  // List `at` has its final record in run r: its life and result from there.
  auto final_record = [&](std::size_t at, int r, const ListRecord& l) {
    lives_[at] = {l.created, l.last_end};
    results_[at] = l.result >= 0 ? ListResult{r, l.result} : ListResult{};
    settled_[at] = l.result != kHandedOver;
  };
  // Records are in creation order: the run's own lists are those after its
  // agreement point; the others are copies of lists the earlier runs made.
  const int first_own = static_cast<int>(
      std::partition_point(run.records.begin(), run.records.end(),
                           [&](const ListRecord& l) { return l.created <= entry_; }) -
      run.records.begin());
  const int base = static_cast<int>(lives_.size());
  const std::size_t size = lives_.size() + run.records.size() - static_cast<std::size_t>(first_own);
  lives_.resize(size);
  results_.resize(size);
  settled_.resize(size);
  for (int id = first_own; id < static_cast<int>(run.records.size()); ++id) {
    final_record(static_cast<std::size_t>(base + id - first_own), run_,
                 run.records[static_cast<std::size_t>(id)]);
  }
  for (int c = 0; c < 3; ++c) hits_[c] += run.exit_hits[c] - entry_hits_[c];
  const int next = run.exit_run;
  if (next >= 0) {
    const RangeOutcome& later_run = ranges[static_cast<std::size_t>(next)];
    std::vector<std::pair<int, int>> handed;
    for (const auto& [own, later] : run.handed_over) {
      const int at = own >= first_own ? base + own - first_own
                                      : std::lower_bound(inherited_.begin(), inherited_.end(),
                                                         std::make_pair(own, 0))
                                            ->second;
      final_record(static_cast<std::size_t>(at), next,
                   later_run.records[static_cast<std::size_t>(later)]);
      handed.emplace_back(later, at);
    }
    std::sort(handed.begin(), handed.end());
    inherited_ = std::move(handed);
    entry_ = run.exit_position;
    entry_hits_ = run.exit_entry_hits;
  }
  run_ = next;
  // Every list created up to the run's exit is known now.
  replay_.advance(
      lives_, next >= 0 ? entry_ : len_,
      [&](int i) { return settled_[static_cast<std::size_t>(i)] != 0; },
      [&](int P, bool) {
        steps_.push_back({-1, P});
      },
      record_step());
}

}  // namespace zelk
