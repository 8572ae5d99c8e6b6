// Tuples and tuple lists. A tuple is a run of seed-covered letters on one
// diagonal; a tuple list holds one chain of tuples. Coordinates of a tuple t,
// with D the feature's diag_offset (0 once the tuple belongs to an MA):
//   other:  [end - size, end)          of the current other chunk
//   query:  [D + end - diag - size, D + end - diag) of the query chunk
// Records come from the pools of the strand's TupleStore; the lists are
// linked through their own next fields because chain assembly detaches and
// relinks runs of tuples.
#pragma once

#include <cstdio>

#include "core/pool.hpp"

namespace zelk {

struct tuple {
  tuple* next = nullptr;
  int end = 0;   // other position just past the last letter
  int diag = 0;  // other position minus query position (+ diag_offset in a tuple list)
  int size = 0;  // letters covered on each sequence; 0 after overlap trimming
};

struct tuple_list {
  tuple_list* next = nullptr;
  tuple* tuples = nullptr;
};

// The pools of one strand.
struct TupleStore {
  Pool<tuple> tuples;
  Pool<tuple_list> lists;

  tuple* new_tuple(int end, int diag, int size) {
    tuple* t = tuples.alloc("_tuple_tmp", "CreateTuple()");
    t->end = end;
    t->diag = diag;
    t->size = size;
    return t;
  }
  // Frees the chain starting at t.
  void free_chain(tuple* t) {
    while (t != nullptr) {
      tuple* next = t->next;
      tuples.release(t);
      t = next;
    }
  }
};

// The head list of a strand: tuples stays null, real lists follow it.
tuple_list* CreateTupleList(TupleStore& store);

// A new list holding a new tuple, appended after *tl_last.
tuple_list* AppendTupleList(TupleStore& store, tuple_list** tl_last, int end, int diag, int size);

// Unlinks and frees *current (with its chain); *current becomes the
// predecessor's new next; *last moves back when *current was the last list.
void RemoveTupleList(TupleStore& store, tuple_list** current, tuple_list** previous,
                     tuple_list** last);

// Unlinks the run ending at last from tl (prev is the tuple before the run,
// or null), ends the run there (last->next becomes null) and returns the
// tuple that followed it.
tuple* DetachTuples(tuple_list* tl, tuple* prev, tuple* last);

// Drops the run first..last (prev is the tuple before it, or null) and
// returns the tuple that followed it.
tuple* FreeTuples(TupleStore& store, tuple_list* tl, tuple* prev, tuple* first, tuple* last);

// One line describing t, written to the given stream (the standard error
// stream in the overlap warning).
void DisplayTuple(std::FILE* out, const tuple* t);

}  // namespace zelk
