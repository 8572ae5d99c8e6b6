// Records of the grouping pass and their operations.
//
// list_MA   one reference to an MA. Every MA being grouped has two: one in the
//           pass's queue Q (an MAQueue) (ordered by right2, no tables) and one in the
//           list of the tree_data of its end diagonal right1 - right2, which
//           carries the customer table (best MAs that may follow it) and the
//           producer table (best MAs it may follow). queue_elem of a tree
//           element points at the Q element of the same MA.
// table_MA  up to four (score, element) links, by decreasing score, equal
//           scores in order of arrival. Links are kept symmetric: b in a's
//           customer table <=> a in b's producer table, with one score.
// tree_data the payload of one AVL node: the elements of one diagonal by
//           increasing right2, and the prev/next chain of all payloads in
//           increasing diagonal order.
//
// Everything here lives for one grouping pass and comes from the pools of a
// GroupingPools (owned by the pass's avl_tree), never from the heap per
// record.
#pragma once

#include "core/ma.hpp"
#include "core/pool.hpp"

namespace zelk {

struct table_MA;

struct list_MA {
  MA* ma = nullptr;
  list_MA* next = nullptr;
  list_MA* prev = nullptr;
  list_MA* queue_elem = nullptr;  // tree elements only: the Q element of the same MA
  table_MA* customer = nullptr;   // tree elements only
  table_MA* producer = nullptr;   // tree elements only
};

inline constexpr int kTableSize = 4;

struct table_MA {
  int count = 0;  // entries 0 .. count - 1 are in use
  int score[kTableSize] = {0, 0, 0, 0};
  list_MA* elem[kTableSize] = {nullptr, nullptr, nullptr, nullptr};  // null from count on
};

// The queue Q of a grouping pass: its elements by increasing right2.
struct MAQueue {
  list_MA* first = nullptr;
  list_MA* last = nullptr;
};

struct tree_data {
  int diagonal = 0;  // the key: right1 - right2 of the MAs in the list
  list_MA* first = nullptr;
  list_MA* last = nullptr;
  tree_data* prev = nullptr;  // next smaller diagonal present in the tree
  tree_data* next = nullptr;  // next greater diagonal present in the tree
};

// The record pools of one grouping workspace.
struct GroupingPools {
  Pool<list_MA, 256> elems;
  Pool<table_MA, 256> tables;
};

// Returns an element and its two tables (if any) to the pools.
void free_list_MA(GroupingPools& pools, list_MA* e);

// Sets count, the scores and the elements to 0.
void table_MA_clear(table_MA* table);

// Enters (score, element) in owner's customer or producer table `table`.
// A full table keeps its entries when score <= score[3]; otherwise the last
// entry is evicted and the owner leaves the evicted element's opposite table
// (warning on `log` when `table` is neither of the owner's tables). Returns 1
// when the element was entered, 0 otherwise.
int table_MA_insert(table_MA* table, list_MA* element, int score, list_MA* owner, std::FILE* log);

// Removes the element's entry (warning on `log` when missing). Returns 1.
int table_MA_delete(table_MA* table, list_MA* element, std::FILE* log);

// Silent helpers that keep the links sound in states the algorithm does not
// normally reach: whether `element` is in the table, removal of every entry
// of `element`, and renaming every entry of `from` to `to`.
bool table_MA_contains(const table_MA* table, const list_MA* element);
void table_MA_remove_all(table_MA* table, const list_MA* element);
void table_MA_rename(table_MA* table, const list_MA* from, list_MA* to);

// A new element for ma (customer and producer null) inserted by increasing
// right2, after every element with an equal right2 (the list is searched
// from its end). Allocation failure: "new_list_MA".
list_MA* queue_push_and_sort_MA(GroupingPools& pools, MAQueue& list, MA* ma, list_MA* queue_elem);
list_MA* queue_push_and_sort_MA(GroupingPools& pools, tree_data& list, MA* ma, list_MA* queue_elem);

// Unlinks (without freeing) the first element whose ma is `ma`; warns on
// `log` and returns null when there is none.
list_MA* queue_extract_MA(MAQueue& list, const MA* ma, std::FILE* log);
list_MA* queue_extract_MA(tree_data& list, const MA* ma, std::FILE* log);

// Unlinks and returns the first element, null for an empty list.
list_MA* queue_pop_MA(MAQueue& list);

// Fills the empty payload of a node just inserted in the tree: its first
// element (for the MA of queue_elem, with cleared tables), its diagonal, and
// its place in the payload chain next to `neighbour` (the nearest payload
// found before the insertion, or null). Returns the element, null when
// payload is null.
list_MA* new_data(GroupingPools& pools, tree_data* payload, tree_data* neighbour,
                  list_MA* queue_elem);

// Removes a payload from the chain and clears its prev and next.
void data_unlink(tree_data* payload);

}  // namespace zelk
