/*
 * Keeps the sorted lists and small score tables of a grouping pass. MAQueue and tree_data lists
 * share push_sorted, extract and unlink, which take the first and last pointers by reference so
 * that they can move either end. Elements are drawn from the pools by the push functions and
 * new_data, and go back through free_list_MA, which neither unlinks them nor erases table entries
 * pointing at them, so both must happen beforehand. A link is two table entries, one per element;
 * the table functions edit one side, except that an eviction in table_MA_insert also edits the
 * evicted element's table.
 */
#include "postproc/grouping_records.hpp"

#include <utility>

#include "core/fatal.hpp"

namespace zelk {
namespace {

// Moves the entry at index i towards the front while its score is strictly
// greater than the one in front of it, so equal scores keep arrival order.
void bubble_up(table_MA* t, int i) {
  while (i > 0 && t->score[i] > t->score[i - 1]) {
    std::swap(t->score[i], t->score[i - 1]);
    std::swap(t->elem[i], t->elem[i - 1]);
    --i;
  }
}

void remove_at(table_MA* t, int i) {
  // Shifting down rather than swapping in the last entry keeps the scores decreasing. With count 4
  // and i = 1, entries 2 and 3 move to 1 and 2, and slot 3 is cleared below.
  for (int k = i; k + 1 < t->count; ++k) {
    t->score[k] = t->score[k + 1];
    t->elem[k] = t->elem[k + 1];
  }
  --t->count;
  t->score[t->count] = 0;
  t->elem[t->count] = nullptr;
}

list_MA* push_sorted(GroupingPools& pools, list_MA*& first, list_MA*& last, MA* ma,
                     list_MA* queue_elem) {
  list_MA* e = pools.elems.alloc("new_list_MA", "\"queue_push_and_sort_MA\"()");
  e->ma = ma;
  e->queue_elem = queue_elem;
  list_MA* after = last;
  while (after != nullptr && after->ma->right2 > ma->right2) after = after->prev;
  if (after == nullptr) {
    e->next = first;
    if (first != nullptr) first->prev = e;
    first = e;
    if (last == nullptr) last = e;
  } else {
    e->prev = after;
    e->next = after->next;
    if (after->next != nullptr) {
      after->next->prev = e;
    } else {
      last = e;
    }
    after->next = e;
  }
  return e;
}

// The element must belong to this very list: a null prev or next is taken to mean it is the first
// or last, and that end pointer is overwritten.
void unlink(list_MA*& first, list_MA*& last, list_MA* e) {
  if (e->prev != nullptr) {
    e->prev->next = e->next;
  } else {
    first = e->next;
  }
  if (e->next != nullptr) {
    e->next->prev = e->prev;
  } else {
    last = e->prev;
  }
  e->next = nullptr;
  e->prev = nullptr;
}

list_MA* extract(list_MA*& first, list_MA*& last, const MA* ma, std::FILE* log) {
  for (list_MA* e = first; e != nullptr; e = e->next) {
    if (e->ma == ma) {
      unlink(first, last, e);
      return e;
    }
  }
  print_warning(log, "queue_extract_MA() : missing MA in the queue");
  return nullptr;
}

}  // namespace

void free_list_MA(GroupingPools& pools, list_MA* e) {
  if (e->customer != nullptr) pools.tables.release(e->customer);
  if (e->producer != nullptr) pools.tables.release(e->producer);
  pools.elems.release(e);
}

void table_MA_clear(table_MA* table) { *table = table_MA{}; }

int table_MA_insert(table_MA* table, list_MA* element, int score, list_MA* owner, std::FILE* log) {
  if (table->count < kTableSize) {
    table->score[table->count] = score;
    table->elem[table->count] = element;
    ++table->count;
    bubble_up(table, table->count - 1);
    return 1;
  }
  // Scores decrease, so the last slot holds the minimum and a tie loses to the earlier arrival.
  // With 9, 7, 5, 5 a new 5 is refused, while a 6 replaces the last 5 and moves up to give 9, 7,
  // 6, 5.
  if (score <= table->score[kTableSize - 1]) return 0;
  list_MA* evicted = table->elem[kTableSize - 1];
  table->score[kTableSize - 1] = score;
  table->elem[kTableSize - 1] = element;
  // The table's address tells which side of the link is being dropped, hence which table of the
  // evicted element still names the owner. The matching entry for the new link is not made here;
  // it needs its own insertion in the element's opposite table.
  if (table == owner->producer) {
    table_MA_delete(evicted->customer, owner, log);
  } else if (table == owner->customer) {
    table_MA_delete(evicted->producer, owner, log);
  } else {
    print_warning(log, "table_MA_insert() : missing l in concurrent list");
  }
  bubble_up(table, kTableSize - 1);
  return 1;
}

int table_MA_delete(table_MA* table, list_MA* element, std::FILE* log) {
  for (int i = 0; i < table->count; ++i) {
    if (table->elem[i] == element) {
      remove_at(table, i);
      return 1;
    }
  }
  print_warning(log, "table_MA_delete() element not found");
  return 1;
}

bool table_MA_contains(const table_MA* table, const list_MA* element) {
  if (table == nullptr) return false;
  for (int i = 0; i < table->count; ++i) {
    if (table->elem[i] == element) return true;
  }
  return false;
}

void table_MA_remove_all(table_MA* table, const list_MA* element) {
  if (table == nullptr) return;
  for (int i = 0; i < table->count;) {
    if (table->elem[i] == element) {
      // The index stays put because the following entry has just moved into slot i; advancing
      // would skip it when two matches are adjacent.
      remove_at(table, i);
    } else {
      ++i;
    }
  }
}

void table_MA_rename(table_MA* table, const list_MA* from, list_MA* to) {
  if (table == nullptr) return;
  for (int i = 0; i < table->count; ++i) {
    // Score and position are kept, so the order still holds. Entries are not merged if the table
    // already contains the new element.
    if (table->elem[i] == from) table->elem[i] = to;
  }
}

list_MA* queue_push_and_sort_MA(GroupingPools& pools, MAQueue& list, MA* ma, list_MA* queue_elem) {
  return push_sorted(pools, list.first, list.last, ma, queue_elem);
}

list_MA* queue_push_and_sort_MA(GroupingPools& pools, tree_data& list, MA* ma,
                                list_MA* queue_elem) {
  return push_sorted(pools, list.first, list.last, ma, queue_elem);
}

list_MA* queue_extract_MA(MAQueue& list, const MA* ma, std::FILE* log) {
  return extract(list.first, list.last, ma, log);
}

list_MA* queue_extract_MA(tree_data& list, const MA* ma, std::FILE* log) {
  return extract(list.first, list.last, ma, log);
}

list_MA* queue_pop_MA(MAQueue& list) {
  list_MA* e = list.first;
  if (e != nullptr) unlink(list.first, list.last, e);
  return e;
}

list_MA* new_data(GroupingPools& pools, tree_data* payload, tree_data* neighbour,
                  list_MA* queue_elem) {
  if (payload == nullptr) return nullptr;
  list_MA* e = pools.elems.alloc("first", "\"new_data()\"()");
  // From here queue_elem must not be null; it is not read when payload is null.
  e->ma = queue_elem->ma;
  e->queue_elem = queue_elem;
  e->customer = pools.tables.alloc("first->customer", "\"new_data()\"()");
  e->producer = pools.tables.alloc("first->producer", "\"new_data()\"()");
  // Set before the neighbour comparison below, which depends on it. For right1 = 120 and right2 =
  // 100 the diagonal is 20.
  payload->diagonal = e->ma->right1 - e->ma->right2;
  payload->first = e;
  payload->last = e;
  if (neighbour == nullptr) return e;
  // Being the nearest payload, the neighbour is directly before or after the new one. Between
  // diagonals 5 and 20, a new 12 ends up in the same place whichever of the two is passed.
  if (neighbour->diagonal <= payload->diagonal) {
    payload->prev = neighbour;
    payload->next = neighbour->next;
    if (neighbour->next != nullptr) neighbour->next->prev = payload;
    neighbour->next = payload;
  } else {
    payload->next = neighbour;
    payload->prev = neighbour->prev;
    if (neighbour->prev != nullptr) neighbour->prev->next = payload;
    neighbour->prev = payload;
  }
  return e;
}

void data_unlink(tree_data* payload) {
  // Both neighbours are joined before the payload's own links are cleared, as each step reads the
  // other link. The element list and the diagonal are left as they are.
  if (payload->prev != nullptr) payload->prev->next = payload->next;
  if (payload->next != nullptr) payload->next->prev = payload->prev;
  payload->prev = nullptr;
  payload->next = nullptr;
}

}  // namespace zelk
