#include "report/sorting.hpp"

#include "core/fatal.hpp"

namespace zelk {
namespace {

// Appends the run a..b (linked) to the list head/tail.
inline void append_run(MA*& head, MA*& tail, MA* a, MA* b) {
  if (tail != nullptr) {
    tail->next = a;
  } else {
    head = a;
  }
  tail = b;
}

// One level of the radix sort on a null-terminated list: split by the mask
// bit into ones then zeros (keeping order), then sort each side on the lower
// bits. Depth is at most 31 levels.
void radix_level(const SortKeys& keys, MA*& first, MA*& last, unsigned mask, bool blocks) {
  MA* ones_first = nullptr;
  MA* ones_last = nullptr;
  MA* zeros_first = nullptr;
  MA* zeros_last = nullptr;
  MA* e = first;
  while (e != nullptr) {
    MA* run_end = e;
    if (blocks) {
      while (run_end->next != nullptr && keys.same_block(*run_end, *run_end->next)) {
        run_end = run_end->next;
      }
    }
    MA* after = run_end->next;
    if ((static_cast<unsigned>(keys.key(*e)) & mask) != 0) {
      append_run(ones_first, ones_last, e, run_end);
    } else {
      append_run(zeros_first, zeros_last, e, run_end);
    }
    e = after;
  }
  mask >>= 1;
  if (ones_last != nullptr) {
    ones_last->next = nullptr;
    if (mask > 0 && ones_first != ones_last) radix_level(keys, ones_first, ones_last, mask, blocks);
  }
  if (zeros_last != nullptr) {
    zeros_last->next = nullptr;
    if (mask > 0 && zeros_first != zeros_last) {
      radix_level(keys, zeros_first, zeros_last, mask, blocks);
    }
  }
  if (ones_first != nullptr) {
    first = ones_first;
    if (zeros_first != nullptr) {
      ones_last->next = zeros_first;
      last = zeros_last;
    } else {
      last = ones_last;
    }
  } else {
    first = zeros_first;
    last = zeros_last;
  }
  last->next = nullptr;
}

SortKeys keys_for_run(const Parameters& gp, const RunState& gv) {
  SortKeys k;
  k.criterion = gp.gp_ma_compare;
  k.group = gp.gp_chunk_compare;
  k.chunksize1 = gv.seq1->chunksize.data();
  return k;
}

SortKeys keys_for_strand(const Parameters& gp, const feature& f) {
  SortKeys k;
  k.criterion = gp.gp_ma_compare;
  k.group = gp.gp_chunk_compare;
  k.query_size = f.query_size;
  return k;
}

// Merges two sorted lists. first_wins(a, b) tells whether a (of list A) goes
// before b (of list B); otherwise b goes first, so ties favour B when
// first_wins is strict.
template <class FirstWins>
void merge_lists(MA* a, MA* b, MA** first, MA** last, FirstWins first_wins) {
  MA* head = nullptr;
  MA* tail = nullptr;
  while (a != nullptr && b != nullptr) {
    MA*& taken = first_wins(*a, *b) ? a : b;
    MA* e = taken;
    taken = e->next;
    append_run(head, tail, e, e);
  }
  MA* rest = a != nullptr ? a : b;
  if (rest != nullptr) {
    append_run(head, tail, rest, rest);
    while (tail->next != nullptr) tail = tail->next;
  }
  if (tail != nullptr) tail->next = nullptr;
  *first = head;
  *last = tail;
}

}  // namespace

void radix_sort_MA(const SortKeys& keys, MA** first, MA** last, unsigned mask, int blocks) {
  if (*first == nullptr) return;
  (*last)->next = nullptr;
  if (mask == 0 || *first == *last) return;
  radix_level(keys, *first, *last, mask, blocks != 0);
}

void radix_sort_MA(const Parameters& gp, const RunState& gv, MA** first, MA** last, unsigned mask,
                   int blocks) {
  radix_sort_MA(keys_for_run(gp, gv), first, last, mask, blocks);
}

void sort_strand(const Parameters& gp, feature& f) {
  if (f.MA_first == nullptr) return;
  const SortKeys keys = keys_for_strand(gp, f);
  const unsigned mask = 1u << 30;
  if (gp.gp_sort <= 19) {
    radix_sort_MA(keys, &f.MA_first, &f.MA_last, mask, 0);
    return;
  }
  // Sort each maximal run of one subject chunk on its own, keeping the runs
  // in their order.
  MA* head = nullptr;
  MA* tail = nullptr;
  MA* e = f.MA_first;
  while (e != nullptr) {
    MA* run_first = e;
    MA* run_last = e;
    while (run_last->next != nullptr && run_last->next->chunk == run_first->chunk) {
      run_last = run_last->next;
    }
    e = run_last->next;
    run_last->next = nullptr;
    if (run_first != run_last) radix_sort_MA(keys, &run_first, &run_last, mask, 0);
    append_run(head, tail, run_first, run_last);
  }
  f.MA_first = head;
  f.MA_last = tail;
}

void merge_strands(const Parameters& gp, feature& forward, feature& reverse, MA** first,
                   MA** last) {
  if (forward.MA_first == nullptr || reverse.MA_first == nullptr) {
    feature& only = forward.MA_first != nullptr ? forward : reverse;
    *first = only.MA_first;
    *last = only.MA_last;
    if (*last != nullptr) (*last)->next = nullptr;
  } else {
    // Both strands belong to the same query chunk: one length serves both.
    const SortKeys keys = keys_for_strand(gp, forward);
    if (gp.gp_sort <= 19) {
      merge_lists(forward.MA_first, reverse.MA_first, first, last,
                  [&](const MA& f, const MA& r) { return keys.key(f) > keys.key(r); });
    } else {
      merge_lists(forward.MA_first, reverse.MA_first, first, last, [&](const MA& f, const MA& r) {
        return f.chunk < r.chunk || (f.chunk == r.chunk && keys.key(f) > keys.key(r));
      });
    }
  }
  forward.MA_first = forward.MA_last = nullptr;
  reverse.MA_first = reverse.MA_last = nullptr;
}

void MergeSort_MALists(const Parameters& gp, RunState& gv, MA* first, MA* last, std::FILE* log) {
  if (first == nullptr) return;
  MA*& rfirst = gv.gv_result_first;
  MA*& rlast = gv.gv_result_last;
  if (rfirst == nullptr) {
    last->next = nullptr;
    rfirst = first;
    rlast = last;
    return;
  }
  const int group = gp.gp_sort_group;
  const SortKeys keys = keys_for_run(gp, gv);
  if (group == 0) {
    // The new list goes first only on a strictly greater key.
    last->next = nullptr;
    merge_lists(rfirst, first, &rfirst, &rlast,
                [&](const MA& r, const MA& l) { return keys.key(r) >= keys.key(l); });
    return;
  }
  if (group == 2 || group == 5) {
    last->next = nullptr;
    merge_lists(rfirst, first, &rfirst, &rlast, [&](const MA& r, const MA& l) {
      return !(l.chunk < r.chunk || (l.chunk == r.chunk && keys.key(l) > keys.key(r)));
    });
    return;
  }
  // Query chunk order: append, prepend, or insert as one block.
  if (rlast->query_chunk < first->query_chunk) {
    last->next = nullptr;
    rlast->next = first;
    rlast = last;
  } else if (rfirst->query_chunk > last->query_chunk) {
    last->next = rfirst;
    rfirst = first;
  } else {
    if (last->next != nullptr) {
      print_warning(log, "MergeSort_MALists() : \\\"query chunk sorted\\\" list is corrupted");
    }
    MA* prev = nullptr;
    MA* at = rfirst;
    while (at != nullptr && at->query_chunk < first->query_chunk) {
      prev = at;
      at = at->next;
    }
    // `at` exists: the result's last query chunk is at least first's.
    last->next = at;
    if (prev != nullptr) {
      prev->next = first;
    } else {
      rfirst = first;
    }
  }
}

}  // namespace zelk
