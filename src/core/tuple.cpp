/*
 * Builds, cuts and frees chains of tuples, with records drawn from the pools of one TupleStore.
 * Links run forward only, so cutting a list or a run needs its predecessor from the caller. A null
 * tuple predecessor means the run starts the chain, and the list's own pointer moves instead.
 */
#include "core/tuple.hpp"

namespace zelk {

tuple_list* CreateTupleList(TupleStore& store) {
  return store.lists.alloc("tl", "CreateTupleList()");
}

tuple_list* AppendTupleList(TupleStore& store, tuple_list** tl_last, int end, int diag,
                            int size) {
  tuple_list* tl = store.lists.alloc("_tl_tmp", "CreateTupleList()");
  tl->tuples = store.new_tuple(end, diag, size);
  (*tl_last)->next = tl;
  *tl_last = tl;
  return tl;
}

void RemoveTupleList(TupleStore& store, tuple_list** current, tuple_list** previous,
                     tuple_list** last) {
  tuple_list* cur = *current;
  // Must precede the release, or the next append would write through a freed list.
  if (*last == cur) *last = *previous;
  store.free_chain(cur->tuples);
  (*previous)->next = cur->next;
  store.lists.release(cur);
  *current = (*previous)->next;
}

tuple* DetachTuples(tuple_list* tl, tuple* prev, tuple* last) {
  tuple* after = last->next;
  if (prev != nullptr) {
    prev->next = after;
  } else {
    tl->tuples = after;
  }
  // Without this cut the detached run would still lead into tuples the list keeps.
  last->next = nullptr;
  return after;
}

tuple* FreeTuples(TupleStore& store, tuple_list* tl, tuple* prev, tuple* first, tuple* last) {
  tuple* after = last->next;
  if (prev != nullptr) {
    prev->next = after;
  } else {
    tl->tuples = after;
  }
  // last still links to after, which ends the loop.
  for (tuple* t = first; t != after;) {
    tuple* next = t->next;
    store.tuples.release(t);
    t = next;
  }
  return after;
}

// With end 50, diag 10 and size 12 it prints query (28,40), other (38,50).
void DisplayTuple(std::FILE* out, const tuple* t) {
  std::fprintf(out, "\t tuple : [(%9ld,%9ld),(%9ld,%9ld)] \t diag : %9ld \t size : %9ld \n",
               static_cast<long>(t->end) - t->diag - t->size, static_cast<long>(t->end) - t->diag,
               static_cast<long>(t->end) - t->size, static_cast<long>(t->end),
               static_cast<long>(t->diag), static_cast<long>(t->size));
}

}  // namespace zelk
