#include "driver/subject_chunk_threads.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include "core/diagnostics.hpp"
#include "driver/ordered_replay.hpp"
#include "driver/range_threads.hpp"
#include "driver/unit_figures.hpp"
#include "seeds/hit_detection.hpp"

namespace zelk {
namespace {

// One subject chunk scanned on its own: its MA list, its figures and its
// diagnostics text.
struct SubjectUnit {
  MA* first = nullptr;
  MA* last = nullptr;
  StrandFigures figures;
  TextBuffer log;
};

// Puts f.dots_limit and f's sink back however the parallel scan ends.
struct StrandSinkGuard {
  feature& f;
  int limit;
  Diagnostics diagnostics;
  ~StrandSinkGuard() {
    f.dots_limit = limit;
    f.diagnostics = diagnostics;
  }
};

void append_list(MA*& first, MA*& last, MA* unit_first, MA* unit_last) {
  if (unit_first == nullptr) return;
  if (last != nullptr) {
    last->next = unit_first;
  } else {
    first = unit_first;
  }
  last = unit_last;
}

// The chunks on f (worker 0, with `scanner`) and the helpers. Returns the
// number of chunks accepted; f is left as Assemble leaves it after them.
int scan_chunks_in_parallel(const Parameters& gp, const std::vector<int>& delta_shift,
                            const QueryIndex& qi, const std::uint8_t* query, int query_size,
                            const SequenceData& other, SubjectChunkScanner& scanner, feature& f,
                            const std::vector<feature*>& helpers) {
  const int n = other.nbchunks;
  const int threads = std::min(static_cast<int>(helpers.size()) + 1, n);
  const double total = other.size;
  MA* const list_first = f.MA_first;
  MA* const list_last = f.MA_last;
  f.MA_first = f.MA_last = nullptr;
  // The strand's figures so far; each unit's are then taken out of the
  // feature it ran on.
  const StrandFigures before = take_figures(f);

  // Worker 0 is the calling thread on f; the others work for f's query chunk
  // and get their scanner when they take their first chunk.
  std::vector<feature*> workers{&f};
  for (int w = 1; w < threads; ++w) {
    workers.push_back(helpers[static_cast<std::size_t>(w - 1)]);
    workers.back()->work_for(f);
  }
  std::vector<std::unique_ptr<SubjectChunkScanner>> scanners(static_cast<std::size_t>(threads));
  std::vector<SubjectUnit> units(static_cast<std::size_t>(n));
  MA* joined_first = nullptr;
  MA* joined_last = nullptr;
  int accepted = 0;
  {
    // Units draw no dots: the calling thread draws them as it accepts. Each
    // unit writes its text to a buffer of its own, which the calling thread
    // writes to the strand's sink in chunk order.
    StrandSinkGuard guard{f, f.dots_limit, f.diagnostics};
    f.dots_limit = 0;
    accepted = run_ordered_replay(
        n, threads,
        [&](int c, int w) {
          SubjectUnit& unit = units[static_cast<std::size_t>(c)];
          feature& wf = *workers[static_cast<std::size_t>(w)];
          wf.diagnostics = {unit.log.open(), guard.diagnostics.dots};
          std::unique_ptr<SubjectChunkScanner>& s = scanners[static_cast<std::size_t>(w)];
          if (w != 0 && s == nullptr) {
            s = std::make_unique<SubjectChunkScanner>(gp, delta_shift, qi, query, query_size, wf);
          }
          SubjectChunkScanner& ws = w == 0 ? scanner : *s;
          // A fresh head list: a failed scan may have left lists behind.
          wf.tl_first = wf.tl_last = CreateTupleList(wf.store);
          wf.MA_first = wf.MA_last = nullptr;
          take_figures(wf);  // whatever a failed scan left
          wf.last_clock = thread_cpu_clock();
          ws.scan(gp, other, c);
          unit.first = wf.MA_first;
          unit.last = wf.MA_last;
          wf.MA_first = wf.MA_last = nullptr;
          unit.figures = take_figures(wf);
        },
        [&](int c) {
          const std::size_t ci = static_cast<std::size_t>(c);
          SubjectUnit& unit = units[ci];
          unit.log.write_to(guard.diagnostics.text);
          append_list(joined_first, joined_last, unit.first, unit.last);
          f.dots_limit = guard.limit;
          PrintDots(other.chunkstart[ci] + other.chunksize[ci], total, f);
          f.dots_limit = 0;
        });
  }

  // f as Assemble leaves it after the accepted chunks.
  take_figures(f);
  add_figures(f, before);
  for (int c = 0; c < accepted; ++c) add_figures(f, units[static_cast<std::size_t>(c)].figures);
  f.MA_first = list_first;
  f.MA_last = list_last;
  append_list(f.MA_first, f.MA_last, joined_first, joined_last);
  f.tl_first = f.tl_last = CreateTupleList(f.store);
  f.chunk = accepted;
  f.scan_pos = accepted > 0 ? other.chunksize[static_cast<std::size_t>(accepted) - 1] : 0;
  f.last_clock = thread_cpu_clock();
  return accepted;
}

}  // namespace

void AssembleOnThreads(const Parameters& gp, const std::vector<int>& delta_shift,
                       const std::uint8_t* query, int query_size, const SequenceData& other,
                       feature& f, const std::vector<feature*>& helpers) {
  const ScanThreads threads = range_threads(helpers);
  const QueryIndex qi =
      index_query_chunk(gp, query, query_size, query_size, f, helpers.empty() ? nullptr : &threads);
  SubjectChunkScanner scanner(gp, delta_shift, qi, query, query_size, f);
  f.account(f.time_preproc);
  f.chunk = 0;
  int c = 0;
  if (!helpers.empty() && other.nbchunks > 1) {
    c = scan_chunks_in_parallel(gp, delta_shift, qi, query, query_size, other, scanner, f, helpers);
  }
  for (; c < other.nbchunks; ++c) scanner.scan(gp, other, c);
  f.chunk = other.nbchunks;
}

}  // namespace zelk
