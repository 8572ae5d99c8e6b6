/*
 * Runs the same random insertions, deletions and nearest-key lookups on an avl_tree and on a
 * std::set, and revalidates the whole tree after each step. Small trees built by hand then pin
 * rotation, deletion and the recorded search path, and an unbalanced chain reaches the height
 * limits. avl_delete() takes no key: it acts on the state the preceding avl_search() left in the
 * tree, so the two calls belong together.
 */
#include "postproc/avl_tree.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/fatal.hpp"

namespace zelk {
namespace {

// Height of the subtree; checks key order and every balance field on the way.
int checked_height(const avl_node* n, long lo, long hi, int& count) {
  if (n == nullptr) return 0;
  // lo and hi are exclusive bounds narrowed on the way down, so a key is checked against all its
  // ancestors and duplicates fail too.
  const int key = n->payload.diagonal;
  EXPECT_GT(key, lo);
  EXPECT_LT(key, hi);
  ++count;
  const int hl = checked_height(n->left, lo, key, count);
  const int hr = checked_height(n->right, key, hi, count);
  // balance is right height minus left height: a node with just a right child holds 1.
  EXPECT_EQ(n->balance, hr - hl) << "at key " << key;
  EXPECT_GE(n->balance, -1) << "at key " << key;
  EXPECT_LE(n->balance, 1) << "at key " << key;
  return 1 + (hl > hr ? hl : hr);
}

void expect_valid(const avl_tree& T, const std::set<int>& keys) {
  int count = 0;
  // With a 64-bit long these bounds lie outside the int range, so the root accepts any key.
  checked_height(T.root, -(1L << 40), 1L << 40, count);
  EXPECT_EQ(count, static_cast<int>(keys.size()));
}

// Reads through the root, so the tree must not be empty.
int root_key(const avl_tree& T) { return T.root->payload.diagonal; }

TEST(AvlTree, MatchesOrderedSetUnderRandomOperations) {
  std::mt19937 rng(20240611);
  // 401 possible keys over 4000 steps make repeated insertions and successful searches frequent.
  std::uniform_int_distribution<int> key_of(-200, 200);
  std::uniform_int_distribution<int> op_of(0, 9);
  avl_tree T;
  std::set<int> keys;
  for (int step = 0; step < 4000; ++step) {
    const int key = key_of(rng);
    const int op = op_of(rng);
    SCOPED_TRACE("step " + std::to_string(step) + " key " + std::to_string(key));
    // Of the ten values, 0 to 4 insert, 5 to 7 search and delete, 8 and 9 look up the nearest key.
    if (op < 5) {
      // Taken before the insertion: for a key already present the nearest payload is the exact
      // match, which the insertion must hand back.
      tree_data* before = avl_find_nearest(T, key);
      tree_data* d = avl_insert(T, key);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->diagonal, key);
      if (keys.count(key) != 0) {
        EXPECT_EQ(d, before);  // the existing payload
      }
      keys.insert(key);
    } else if (op < 8) {
      tree_data* d = avl_search(T, key);
      EXPECT_EQ(d != nullptr, keys.count(key) != 0);
      if (d != nullptr) {
        EXPECT_EQ(d->diagonal, key);
        avl_delete(T);
        EXPECT_EQ(T.found, nullptr);
        keys.erase(key);
      }
    } else {
      tree_data* d = avl_find_nearest(T, key);
      if (keys.empty()) {
        EXPECT_EQ(d, nullptr);
      } else {
        // lower_bound gives the first key not below the wanted one. With keys 10 and 20, 15 finds
        // 20 and steps back to 10, 25 finds the end and steps back to 20, and 5 has nothing
        // smaller and takes 10.
        auto it = keys.lower_bound(key);
        int expected;
        if (it != keys.end() && *it == key) {
          expected = key;
        } else if (it != keys.begin()) {
          expected = *std::prev(it);
        } else {
          expected = *it;
        }
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->diagonal, expected);
      }
    }
    expect_valid(T, keys);
    // Stops at the first bad step, since later ones would work on a tree already out of step with
    // the set.
    if (testing::Test::HasFailure()) return;
  }
}

TEST(AvlTree, SmallCases) {
  {
    SCOPED_TRACE("increasing keys rotate left once");
    avl_tree T;
    for (int k : {1, 2, 3}) avl_insert(T, k);
    EXPECT_EQ(root_key(T), 2);
    expect_valid(T, {1, 2, 3});
  }
  {
    SCOPED_TRACE("present key returns its payload, tree unchanged");
    avl_tree T;
    tree_data* first = avl_insert(T, 5);
    avl_insert(T, 3);
    EXPECT_EQ(avl_insert(T, 5), first);
    EXPECT_EQ(T.nodes.live(), 2u);
    expect_valid(T, {3, 5});
  }
  {
    SCOPED_TRACE("nearest prefers the greatest smaller key");
    avl_tree T;
    avl_insert(T, 10);
    avl_insert(T, 20);
    EXPECT_EQ(avl_find_nearest(T, 15)->diagonal, 10);
    EXPECT_EQ(avl_find_nearest(T, 10)->diagonal, 10);
    EXPECT_EQ(avl_find_nearest(T, 5)->diagonal, 10);
    EXPECT_EQ(avl_find_nearest(T, 25)->diagonal, 20);
  }
  {
    SCOPED_TRACE("deleting the only node empties the tree");
    avl_tree T;
    avl_insert(T, 7);
    ASSERT_NE(avl_search(T, 7), nullptr);
    avl_delete(T);
    EXPECT_EQ(T.root, nullptr);
    EXPECT_EQ(avl_find_nearest(T, 7), nullptr);
    EXPECT_EQ(T.nodes.live(), 0u);
  }
  {
    SCOPED_TRACE("successor from the right subtree's leftmost node");
    avl_tree T;
    // These insertions need no rotation: 20 is the root over 10 and 30, and 30 holds 25 and 40.
    // Deleting 20 brings up 25, the smallest key on its right.
    for (int k : {20, 10, 30, 25, 40}) avl_insert(T, k);
    ASSERT_NE(avl_search(T, 20), nullptr);
    avl_delete(T);
    EXPECT_EQ(root_key(T), 25);
    EXPECT_EQ(T.root->left->payload.diagonal, 10);
    EXPECT_EQ(T.root->right->payload.diagonal, 30);
    expect_valid(T, {10, 25, 30, 40});
  }
  {
    SCOPED_TRACE("missing key: null, and a following delete changes nothing");
    avl_tree T;
    for (int k : {1, 2, 3}) avl_insert(T, k);
    EXPECT_EQ(avl_search(T, 4), nullptr);
    avl_delete(T);
    expect_valid(T, {1, 2, 3});
  }
  {
    SCOPED_TRACE("search records the path to the found node");
    avl_tree T;
    for (int k : {20, 10, 30, 25}) avl_insert(T, k);
    ASSERT_NE(avl_search(T, 25), nullptr);
    // The depth counts the null slot at index 0 and the two ancestors, 20 and 30; direction 1
    // means right and 0 left.
    EXPECT_EQ(T.depth, 3);
    EXPECT_EQ(T.path[0], nullptr);
    EXPECT_EQ(T.path[1]->payload.diagonal, 20);
    EXPECT_EQ(T.dirs[1], 1);
    EXPECT_EQ(T.path[2]->payload.diagonal, 30);
    EXPECT_EQ(T.dirs[2], 0);
  }
}

// A right-leaning chain of n nodes with balance 0 (not an AVL tree): the only
// way to reach the height limits.
void build_chain(avl_tree& T, int n) {
  avl_node* prev = nullptr;
  // Nodes are linked by hand because avl_insert() would rebalance these increasing keys.
  for (int k = 1; k <= n; ++k) {
    avl_node* node = new_avl_node(T);
    node->payload.diagonal = k;
    if (prev == nullptr) {
      T.root = node;
    } else {
      prev->right = node;
    }
    prev = node;
  }
}

TEST(AvlTree, HeightLimitsAreFatal) {
  {
    SCOPED_TRACE("search passing 255 nodes");
    avl_tree T;
    build_chain(T, 256);
    EXPECT_NE(avl_search(T, 256), nullptr);  // 255 nodes passed, then found
    try {
      // 1000 is above all the keys, so the walk passes the 256th node too, one more than the limit
      // allows.
      avl_search(T, 1000);
      ADD_FAILURE() << "no error";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.status, 1);
      EXPECT_EQ(e.message,
                "* Error : \"maximal avltree heigh exceeded, (try with -w 0 parameter)\" \n");
    }
  }
  {
    SCOPED_TRACE("insertion with a direction list beyond 255 entries");
    avl_tree T;
    build_chain(T, 256);
    try {
      avl_insert(T, 1000);
      ADD_FAILURE() << "no error";
    } catch (const FatalError& e) {
      // The message is compared character by character, and this one holds a backslash and an n as
      // two characters before its closing quote.
      EXPECT_EQ(e.status, 1);
      EXPECT_EQ(e.message,
                "* Error : \"maximal avl tree heigh exceeded, (try with -w 0 parameter)\\n\" \n");
    }
  }
}

}  // namespace
}  // namespace zelk
