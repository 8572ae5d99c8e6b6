#include "seeds/split_scan.hpp"

#include <algorithm>

namespace zelk {

StitchedScan stitch_ranges(const std::vector<RangeOutcome>& ranges) {
  StitchedScan s;
  std::size_t total = 0;
  for (const RangeOutcome& run : ranges) total += run.records.size();
  s.lists.reserve(total);
  // The lists run r was handed at its agreement point: (its record, where
  // the list stands in s.lists), by record. Its other lists created up to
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
    const int base = static_cast<int>(s.lists.size());
    for (int id = first_own; id < static_cast<int>(run.records.size()); ++id) {
      s.lists.push_back({run.records[static_cast<std::size_t>(id)].created, static_cast<int>(r), id});
    }
    for (int c = 0; c < 3; ++c) s.hits[c] += run.exit_hits[c] - entry_hits[c];
    if (run.exit_run < 0) break;
    const int next = run.exit_run;
    std::vector<std::pair<int, int>> handed;
    for (const auto& [own, later] : run.handed_over) {
      const int at =
          own >= first_own
              ? base + own - first_own
              : std::lower_bound(inherited.begin(), inherited.end(), std::make_pair(own, 0))->second;
      s.lists[static_cast<std::size_t>(at)].range = next;
      s.lists[static_cast<std::size_t>(at)].record = later;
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
