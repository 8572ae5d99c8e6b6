// The grouping's tree of diagonals: an AVL tree keyed by tree_data.diagonal
// (unique ints), with the payload held inside the node so that its address
// stays fixed while the node exists. The operations are iterative and keep
// their path in the fixed arrays of the tree record: avl_search records the
// path that the following avl_delete rebalances along, avl_insert
// rebalances at the pivot (the deepest node of nonzero balance on its path).
//
// The tree record is also the workspace of one grouping pass: it owns the
// pools of the nodes and of the list_MA and table_MA records, so a pass
// makes no heap call per record and leaves nothing behind.
#pragma once

#include <array>
#include <cstdint>

#include "core/pool.hpp"
#include "postproc/grouping_records.hpp"

namespace zelk {

struct avl_node {
  std::int8_t balance = 0;  // height(right) - height(left): -1, 0 or +1 between operations
  avl_node* left = nullptr;
  avl_node* right = nullptr;
  tree_data payload;
};

inline constexpr int kAvlPathSize = 256;

struct avl_tree {
  avl_node* root = nullptr;
  int depth = 0;  // entries used in path and dirs by the last search
  // path[0] is null (the root's missing parent); dirs[i]: 0 left, 1 right.
  std::array<avl_node*, kAvlPathSize> path{};
  std::array<std::uint8_t, kAvlPathSize> dirs{};
  avl_node* found = nullptr;  // set by avl_search, consumed by avl_delete

  Pool<avl_node, 256> nodes;
  GroupingPools pools;

  // Empty tree, path and directions zeroed. Nodes still in the tree are
  // returned to the pool first.
  void reset();
};

// A node with balance 0, no children and an empty payload.
// Allocation failure: "n" in "new_avl_node"().
avl_node* new_avl_node(avl_tree& T);

// The payload with `key`, or null; records the path for avl_delete. A path
// longer than 255 nodes ends the run with the height error.
tree_data* avl_search(avl_tree& T, int key);

// Removes and frees the node found by the immediately preceding successful
// avl_search.
void avl_delete(avl_tree& T);

// The payload with `key`, creating the node (payload diagonal = key, empty
// list, unlinked) when there is none. A direction list from the pivot longer
// than 255 entries ends the run with the height error.
tree_data* avl_insert(avl_tree& T, int key);

// The payload with `key`; else the one with the greatest smaller key; else
// the one with the smallest greater key; null for an empty tree.
tree_data* avl_find_nearest(const avl_tree& T, int key);

}  // namespace zelk
