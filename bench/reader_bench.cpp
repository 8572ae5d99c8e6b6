// CreateData on a generated multi-FASTA file of 50 Mb (sim.l50M: ten chunks
// of 5 Mb, 60 letters a line, with lowercase runs and N runs), read as the
// plain file and as its gzip form. Both report the uncompressed bytes per
// second, so the two rates compare directly.
//
//   make bench   (or ./build-bench/zelk_bench --benchmark_filter=CreateData)
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "input/fasta_reader.hpp"

namespace {

// Times reads of one generated sequence in two stored forms. The first benchmark to run calls
// files(), which builds the text in memory, writes it plain and compressed, and keeps both until
// the process exits. Each benchmark then passes its path to read_file, whose loop repeats
// CreateData and checks the letter count. The generation happens before that loop, so it is not
// timed.
constexpr std::int64_t kLetters = 50'000'000;
constexpr std::int64_t kChunkLetters = 5'000'000;
constexpr int kLineLength = 60;

// The generated files, made once per process and removed at exit.
struct BenchFiles {
  std::string dir;
  std::string plain;
  std::string gzip;
  std::int64_t plain_bytes = 0;
  std::int64_t letters = kLetters;

  BenchFiles() {
    std::string templ = (std::filesystem::temp_directory_path() / "zelk-bench-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir = templ;
    plain = dir + "/sim.l50M.fa";
    gzip = dir + "/sim.l50M.fa.gz";
    const std::string text = make_text();
    plain_bytes = static_cast<std::int64_t>(text.size());
    write_plain(text);
    write_gzip(text);
  }
  ~BenchFiles() { std::filesystem::remove_all(dir); }

  static std::string make_text() {
    std::string text;
    text.reserve(static_cast<std::size_t>(kLetters + kLetters / kLineLength + 1000));
    // The state must not be zero, since xorshift would then yield zero forever.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;  // xorshift64, fixed seed
    auto next = [&] {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      return state;
    };
    static constexpr char kUpper[] = "ACGT";
    static constexpr char kLower[] = "acgt";
    int column = 0;
    int run_left = 0;  // letters left in the current lowercase or N run
    char run_kind = 0;
    for (std::int64_t i = 0; i < kLetters; ++i) {
      if (i % kChunkLetters == 0) {
        // Closes a partial line so that the header starts in column one: 5,000,000 letters fill
        // 83,333 lines and leave 20 letters over.
        if (column != 0) text += '\n';
        text += ">chunk" + std::to_string(i / kChunkLetters) + " generated\n";
        column = 0;
      }
      const std::uint64_t r = next();
      // Tested only outside a run, so runs never nest. Each start picks N one time in four,
      // otherwise lowercase, and lasts 50 to 549 letters; a run may continue past a chunk header.
      if (run_left == 0 && (r >> 40) % 5000 == 0) {
        run_kind = (r >> 20) % 4 == 0 ? 'N' : 'l';
        run_left = 50 + static_cast<int>((r >> 24) % 500);
      }
      char c = 0;
      if (run_left > 0) {
        c = run_kind == 'N' ? 'N' : kLower[r & 3];
        --run_left;
      } else {
        c = kUpper[r & 3];
      }
      text += c;
      if (++column == kLineLength) {
        text += '\n';
        column = 0;
      }
    }
    if (column != 0) text += '\n';
    return text;
  }

  void write_plain(const std::string& text) const {
    std::FILE* f = std::fopen(plain.c_str(), "wb");
    // fclose is checked too, because buffered bytes may reach the disk only then.
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() ||
        std::fclose(f) != 0) {
      throw std::runtime_error("cannot write " + plain);
    }
  }

  void write_gzip(const std::string& text) const {
    gzFile g = gzopen(gzip.c_str(), "wb6");
    if (g == nullptr) throw std::runtime_error("cannot write " + gzip);
    // Pieces of 16 MiB keep each length within the unsigned argument and int result of gzwrite;
    // the text of about 50.8 MB takes four.
    constexpr std::size_t kPiece = std::size_t{1} << 24;
    for (std::size_t at = 0; at < text.size(); at += kPiece) {
      const auto n = static_cast<unsigned>(std::min(kPiece, text.size() - at));
      if (gzwrite(g, text.data() + at, n) != static_cast<int>(n)) {
        throw std::runtime_error("cannot write " + gzip);
      }
    }
    // Closing writes the remaining compressed data and the gzip trailer, so the file is complete
    // only if this succeeds.
    if (gzclose(g) != Z_OK) throw std::runtime_error("cannot write " + gzip);
  }
};

const BenchFiles& files() {
  static const BenchFiles f;
  return f;
}

void read_file(benchmark::State& state, const std::string& path) {
  const BenchFiles& f = files();
  for (auto _ : state) {
    // Declared inside the loop, so each read starts from an empty sequence and zeroed counts, and
    // allocating and freeing the sequence is timed as well.
    zelk::SequenceData seq;
    std::array<int, 4> bases{};
    std::array<int, 64> words{};
    zelk::CreateData(path, seq, bases.data(), words.data(), stderr);
    benchmark::DoNotOptimize(seq.data.data());
    if (seq.size != f.letters) state.SkipWithError("wrong letter count");
  }
  state.SetBytesProcessed(state.iterations() * f.plain_bytes);
  // Counts letters only, without headers and line ends, so it is slightly below the byte rate.
  state.counters["bases/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * f.letters), benchmark::Counter::kIsRate);
}

void BM_CreateData_plain(benchmark::State& state) { read_file(state, files().plain); }
void BM_CreateData_gzip(benchmark::State& state) { read_file(state, files().gzip); }

// Rates are taken over wall-clock time instead of the main thread's processor time.
BENCHMARK(BM_CreateData_plain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CreateData_gzip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
