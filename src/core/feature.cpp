/*
 * Builds the strand's work record and manages its alignments: CreateMA moves a run of tuples from
 * a list into a new MA at the tail of the feature's list, and FreeMA gives both back to the pools.
 */
#include "core/feature.hpp"

namespace zelk {

feature* InitFeature() {
  feature* f = allocate_or_fail("feature", "InitFeature()", [] { return new feature(); });
  f->dots = 1;
  allocate_or_fail("feature->buffer01", "initialise_aligment()",
                   [&] { f->buffer01.resize(kBuffer01Size + 1); return 0; });
  f->trinuc_pairs = allocate_or_fail("itable", "int_directtable()",
                                     [] { return DirectTable<int>(64, 64); });
  return f;
}

MA* CreateMA(int left1, int left2, int right1, int right2, tuple_list* tl, tuple* prev,
             tuple* first, tuple* last, int score, double /*entropy*/, feature& f) {
  MA* ma = f.ma_pool.alloc("ma", "CreateMA()");
  ma->left1 = left1;
  ma->left2 = left2;
  ma->right1 = right1;
  ma->right2 = right2;
  ma->score = score;
  ma->reverse = static_cast<std::uint8_t>(f.reverse);
  ma->chunk = f.chunk;
  ma->query_chunk = f.query_chunk;

  // The loop below runs to a null next, so the run must be cut off first, or later tuples would be
  // shifted too.
  DetachTuples(tl, prev, last);
  for (tuple* t = first; t != nullptr; t = t->next) t->diag -= f.diag_offset;
  ma->tuples = first;

  if (f.MA_last != nullptr) {
    f.MA_last->next = ma;
  } else {
    f.MA_first = ma;
  }
  f.MA_last = ma;
  ++f.nb_align_detected;
  return ma;
}

// Does not touch MA_first, MA_last or neighbours' next, so unlinking ma is up to the caller.
void FreeMA(feature& f, MA* ma) {
  f.store.free_chain(ma->tuples);
  f.ma_pool.release(ma);
}

}  // namespace zelk
