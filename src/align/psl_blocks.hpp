// The PSL block columns of an MA: the gapless blocks (maximal runs of aligned
// columns, substitutions included) of the same piece-by-piece alignment that
// the statistics count. Positions are 0-based: on the query chunk as searched
// (the reverse complement chunk for a reverse MA, as PSL wants for the minus
// strand) and on the MA's chunk of the second file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/ma.hpp"
#include "core/parameters.hpp"

namespace zelk {

// selector 4: block count; 3: block sizes; 1: query starts; 2: second starts.
// Sizes and starts are written as "%ld," each, the count as "%ld". `offset`
// is added to the printed query positions. Warnings go to `log`.
void psl_blocks_MA(const Parameters& gp, std::FILE* out, std::FILE* log, const std::uint8_t* first,
                   const std::uint8_t* second, int offset, const MA& ma, int selector);

// The walk state of one psl_blocks_MA call. A block starts at its first
// aligned column and is finished by the first gap column after it.
struct PslWalk {
  std::FILE* out = nullptr;
  std::FILE* log = nullptr;  // warnings of the piece routines
  int selector = 0;
  int offset = 0;
  long finished = 0;  // blocks already finished (and written)
  long size = 0;      // aligned columns of the current block; 0 before its first
  long start1 = 0;    // query start of the current block, offset included
  long start2 = 0;    // second-sequence start of the current block

  void aligned(int u, int w, int length = 1);
  void gap();
};

// The piece routines (offsets as in the statistics: the left piece's are its
// ends); they update the walk column by column, writing finished blocks.
void left_alignment_SG_PSL_Border(const Parameters& gp, const std::uint8_t* first, int p1, int l1,
                                  const std::uint8_t* second, int p2, int l2, PslWalk& walk);
void alignment_SG_PSL_Border_noflush(const Parameters& gp, const std::uint8_t* first, int p1,
                                     int l1, const std::uint8_t* second, int p2, int l2,
                                     PslWalk& walk);
void right_alignment_SG_PSL_Border(const Parameters& gp, const std::uint8_t* first, int p1, int l1,
                                   const std::uint8_t* second, int p2, int l2, PslWalk& walk);

}  // namespace zelk
