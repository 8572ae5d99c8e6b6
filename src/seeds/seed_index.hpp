// The seed index of one query chunk (one strand) for one pattern: for every
// key, the positions of the query windows with that key, in increasing order.
// A stored position is the window start plus the pattern's span (just past
// the window's last letter), so that subtracting it from the same kind of
// position on the other sequence gives a diagonal directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/feature.hpp"
#include "core/parameters.hpp"
#include "core/team_run.hpp"
#include "core/workspace.hpp"

namespace zelk {

// Offsets per key plus one positions array. With n = 2^weight keys, the
// positions of key u are listcompress[first[u] .. first[u + 1]); first[n] is
// the number of stored positions; listcompress has one spare entry at its end.
// An index of several query chunks (a batch) holds the positions of each
// key chunk after chunk, each chunk's in increasing order and counted from
// the chunk's start, and owner[i] names the chunk of listcompress[i] (a
// batch holds at most 65536 chunks: two bytes keep the scan's reads small);
// owner is empty for a single chunk.
struct SeedIndex {
  // Left uninitialised when sized: a build on several threads writes every
  // entry on the thread that fills its part.
  std::vector<int, UninitialisedAllocator<int>> first;
  std::vector<int, UninitialisedAllocator<int>> listcompress;
  std::vector<std::uint16_t> owner;

  const int* begin_of(int key) const {
    return listcompress.data() + first[static_cast<std::size_t>(key)];
  }
  const int* end_of(int key) const {
    return listcompress.data() + first[static_cast<std::size_t>(key) + 1];
  }
};

// The most query chunks one index holds (owner's two bytes).
inline constexpr std::size_t kMaxIndexChunks = 65536;

// One query chunk of a batch.
struct QueryPiece {
  const std::uint8_t* letters = nullptr;
  int length = 0;
};

// Builds the index of pattern `pattern` (gp_motif, gp_seeds_span,
// gp_seeds_bitweight) over the chunks `pieces`. Keys of homopolymer windows
// (weights of 12 bits and more) and of two-letter windows (16 bits and more)
// are never indexed; each chunk's over-represented keys are trimmed by the
// count classes of that chunk alone under gp_trim, as if it were indexed by
// itself, and keys_removed[c] grows by the number trimmed from chunk c.
// Windows covering a letter marked in gp.code_masked are skipped. A pattern
// longer than a chunk gives it no positions. At most kMaxIndexChunks chunks.
void CreateKeyList(const Parameters& gp, std::span<const QueryPiece> pieces, int pattern,
                   SeedIndex& index, std::span<int> keys_removed);

// The indexes of patterns 0 to indexes.size() - 1 over one chunk, each the
// same as CreateKeyList's, built by up to `threads` bodies of `run`: the
// patterns one after another, each in parts of the positions (the keys,
// grouped by part of the keys), then in parts of the keys (their counts,
// their offsets, then their positions in order). Besides the indexes it
// takes 8 bytes a letter and 4 a key while it runs.
// keys_removed[k] grows by the number trimmed from pattern k.
void CreateKeyListsOnThreads(const Parameters& gp, const std::uint8_t* query, int len, int threads,
                             const TeamRun& run, std::span<SeedIndex> indexes,
                             std::span<int> keys_removed);

// The index of a single chunk query[0 .. len); the keys trimmed are added to
// f.nb_keys_removed.
void CreateKeyList(const Parameters& gp, const std::uint8_t* query, int len, int pattern,
                   SeedIndex& index, feature& f);

}  // namespace zelk
