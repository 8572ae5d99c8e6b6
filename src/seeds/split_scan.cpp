#include "seeds/split_scan.hpp"

namespace zelk {

StitchedScan stitch_ranges(const std::vector<RangeOutcome>& ranges) {
  StitchedScan s;
  // Where each record of each run stands in s.lists, -1 for nowhere.
  std::vector<std::vector<int>> place(ranges.size());
  for (std::size_t r = 0; r < ranges.size(); ++r) place[r].assign(ranges[r].records.size(), -1);
  std::size_t r = 0;
  int entry = -1;  // the agreement point of run r; its lists up to there are earlier runs'
  HitCounts entry_hits{};
  for (;;) {
    const RangeOutcome& run = ranges[r];
    for (std::size_t id = 0; id < run.records.size(); ++id) {
      if (run.records[id].created <= entry) continue;
      place[r][id] = static_cast<int>(s.lists.size());
      s.lists.push_back({run.records[id].created, static_cast<int>(r), static_cast<int>(id)});
    }
    for (int c = 0; c < 3; ++c) s.hits[c] += run.exit_hits[c] - entry_hits[c];
    if (run.exit_run < 0) break;
    const std::size_t next = static_cast<std::size_t>(run.exit_run);
    for (const auto& [own, later] : run.handed_over) {
      const int at = place[r][static_cast<std::size_t>(own)];
      s.lists[static_cast<std::size_t>(at)].range = static_cast<int>(next);
      s.lists[static_cast<std::size_t>(at)].record = later;
      place[next][static_cast<std::size_t>(later)] = at;
    }
    entry = run.exit_position;
    entry_hits = run.exit_entry_hits;
    r = next;
  }
  return s;
}

}  // namespace zelk
