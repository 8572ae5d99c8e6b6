/*
 * Keeps a height-balanced search tree ordered by payload.diagonal, without recursion or parent
 * pointers. A search leaves the ancestors of the match and the side taken at each in the tree
 * record, and a deletion climbs back along them to rotate. Insertion overwrites the same direction
 * array, so no other tree operation may come between a search and its deletion. Rotations and
 * deletions relink nodes and never copy payloads, so pointers to the remaining payloads stay
 * valid.
 */
#include "postproc/avl_tree.hpp"

#include "core/fatal.hpp"

namespace zelk {
namespace {

constexpr const char* kSearchHeightError =
    "* Error : \"maximal avltree heigh exceeded, (try with -w 0 parameter)\" \n";
// The insertion's message carries a backslash and an n inside the quotes.
constexpr const char* kInsertHeightError =
    "* Error : \"maximal avl tree heigh exceeded, (try with -w 0 parameter)\\n\" \n";

// Returns a reference to the link itself, so callers can both follow it and assign a new subtree
// through it.
avl_node*& child(avl_node* n, int dir) { return dir != 0 ? n->right : n->left; }

// Hangs n where path[i] leads on side dirs[i]; path[0] stands for the
// missing parent of the root.
void link_at(avl_tree& T, int i, avl_node* n) {
  if (i == 0 || T.path[i] == nullptr) {
    T.root = n;
  } else {
    child(T.path[i], T.dirs[i]) = n;
  }
}

void push_path(avl_tree& T, int& k, avl_node* n, int dir) {
  // The check comes before the write, so the last usable index is 255; since slot 0 is reserved,
  // 255 nodes fit.
  if (k >= kAvlPathSize) fatal_error(kSearchHeightError);
  T.path[k] = n;
  T.dirs[k] = static_cast<std::uint8_t>(dir);
  ++k;
}

}  // namespace

void avl_tree::reset() {
  // Return any node left in the tree to the pool (a finished pass leaves none).
  avl_node* stack[kAvlPathSize];
  int top = 0;
  if (root != nullptr) stack[top++] = root;
  while (top > 0) {
    avl_node* n = stack[--top];
    if (n->left != nullptr && top < kAvlPathSize) stack[top++] = n->left;
    if (n->right != nullptr && top < kAvlPathSize) stack[top++] = n->right;
    // Both children are already on the stack, as n must not be read once the pool has it back.
    nodes.release(n);
  }
  root = nullptr;
  depth = 0;
  found = nullptr;
  path.fill(nullptr);
  dirs.fill(0);
}

avl_node* new_avl_node(avl_tree& T) { return T.nodes.alloc("n", "\"new_avl_node\"()"); }

tree_data* avl_search(avl_tree& T, int key) {
  T.path[0] = nullptr;
  T.dirs[0] = 0;
  T.depth = 1;
  // Cleared first so that a failed search leaves avl_delete with nothing to do.
  T.found = nullptr;
  for (avl_node* n = T.root; n != nullptr;) {
    if (key == n->payload.diagonal) {
      T.found = n;
      return &n->payload;
    }
    const int dir = key >= n->payload.diagonal ? 1 : 0;
    // Only nodes that are passed get recorded; the match itself is not, so on success path[depth -
    // 1] is its parent.
    push_path(T, T.depth, n, dir);
    n = child(n, dir);
  }
  return nullptr;
}

void avl_delete(avl_tree& T) {
  avl_node* p = T.found;
  if (p == nullptr) return;
  int k = T.depth;
  const int parent = k - 1;

  if (p->right == nullptr) {
    // The left subtree moves up one level and nothing is pushed, so rebalancing starts at p's
    // parent.
    link_at(T, parent, p->left);
  } else if (p->right->left == nullptr) {
    avl_node* r = p->right;
    r->left = p->left;
    r->balance = p->balance;
    link_at(T, parent, r);
    // r now stands at p's level with p's balance, but its right side is one level shorter than p's
    // was, hence direction 1.
    push_path(T, k, r, 1);
  } else {
    // The successor s (leftmost of the right subtree) takes p's place; its
    // slot on the path is kept above the nodes walked to reach it.
    const int slot = k;
    push_path(T, k, nullptr, 1);
    avl_node* sp = p->right;
    for (;;) {
      push_path(T, k, sp, 0);
      if (sp->left->left == nullptr) break;
      sp = sp->left;
    }
    // s has no left child, so its right subtree can fill the place it leaves under sp.
    avl_node* s = sp->left;
    sp->left = s->right;
    s->left = p->left;
    s->right = p->right;
    s->balance = p->balance;
    link_at(T, parent, s);
    // The walk up must meet s where p stood, so the reserved entry is filled in before
    // rebalancing.
    T.path[slot] = s;
    T.dirs[slot] = 1;
  }
  *p = avl_node{};
  T.nodes.release(p);
  T.found = nullptr;
  T.depth = k;

  // Walk up: the subtree on the recorded side of each node lost one level.
  for (int i = k - 1; i >= 1; --i) {
    avl_node* y = T.path[i];
    if (T.dirs[i] == 0) {
      // Losing a level on the left raises the balance. From 0 to 1 the height is unchanged and the
      // climb ends; from -1 to 0 the subtree is shorter and the parent must be adjusted; 2 needs a
      // rotation.
      ++y->balance;
      if (y->balance == 1) break;
      if (y->balance != 2) continue;
      avl_node* x = y->right;
      if (x->balance != -1) {
        y->right = x->left;
        x->left = y;
        link_at(T, i - 1, x);
        // With x level, the rotated subtree is as tall as before the deletion, so no ancestor
        // changes. Otherwise it is one level shorter and the climb goes on.
        if (x->balance == 0) {
          x->balance = -1;
          y->balance = 1;
          break;
        }
        x->balance = 0;
        y->balance = 0;
      } else {
        avl_node* w = x->left;
        x->left = w->right;
        w->right = x;
        y->right = w->left;
        w->left = y;
        // Example: y's left has height 1, x's right 1, and w's subtrees 0 and 1. y receives the 0
        // and ends at -1, while x receives the 1 and ends at 0.
        if (w->balance == 1) {
          y->balance = -1;
          x->balance = 0;
        } else if (w->balance == -1) {
          y->balance = 0;
          x->balance = 1;
        } else {
          y->balance = 0;
          x->balance = 0;
        }
        w->balance = 0;
        link_at(T, i - 1, w);
      }
    } else {
      // Mirror image of the case above: the right side lost a level, so the signs and sides swap.
      --y->balance;
      if (y->balance == -1) break;
      if (y->balance != -2) continue;
      avl_node* x = y->left;
      if (x->balance != 1) {
        y->left = x->right;
        x->right = y;
        link_at(T, i - 1, x);
        if (x->balance == 0) {
          x->balance = 1;
          y->balance = -1;
          break;
        }
        x->balance = 0;
        y->balance = 0;
      } else {
        avl_node* w = x->right;
        x->right = w->left;
        w->left = x;
        y->left = w->right;
        w->right = y;
        if (w->balance == -1) {
          y->balance = 1;
          x->balance = 0;
        } else if (w->balance == 1) {
          y->balance = 0;
          x->balance = -1;
        } else {
          y->balance = 0;
          x->balance = 0;
        }
        w->balance = 0;
        link_at(T, i - 1, w);
      }
    }
  }
}

tree_data* avl_insert(avl_tree& T, int key) {
  if (T.root == nullptr) {
    avl_node* n = new_avl_node(T);
    n->payload.diagonal = key;
    T.root = n;
    return &n->payload;
  }
  // The direction list in dirs starts at the pivot.
  avl_node* pivot = T.root;
  // Stays null while the pivot is the root, which later tells the relinking step to update T.root.
  avl_node* pivot_parent = nullptr;
  avl_node* parent = nullptr;
  avl_node* p = T.root;
  int count = 0;
  int dir = 0;
  for (;;) {
    if (key == p->payload.diagonal) return &p->payload;
    dir = key >= p->payload.diagonal ? 1 : 0;
    // Nodes below the last unbalanced one all have balance 0, so the pivot's subtree absorbs the
    // growth and no ancestor's balance changes. If every node on the path is level, the root
    // remains the pivot.
    if (p->balance != 0) {
      pivot = p;
      pivot_parent = parent;
      count = 0;
    }
    if (count >= kAvlPathSize - 1) fatal_error(kInsertHeightError);
    T.dirs[count++] = static_cast<std::uint8_t>(dir);
    parent = p;
    p = child(p, dir);
    if (p == nullptr) break;
  }
  // Allocated only after the descent has shown the key to be absent, so repeating a key costs no
  // node.
  avl_node* n = new_avl_node(T);
  n->payload.diagonal = key;
  child(parent, dir) = n;

  int i = 0;
  // The body and the step read the same dirs[i], because i advances only after the child is
  // chosen.
  for (avl_node* q = pivot; q != n; q = child(q, T.dirs[i++])) {
    q->balance = static_cast<std::int8_t>(q->balance + (T.dirs[i] != 0 ? 1 : -1));
  }

  avl_node* top = nullptr;
  if (pivot->balance == -2) {
    avl_node* c = pivot->left;
    // c existed before with balance 0 and lies on the path, so it is now -1 or 1, never 0. A value
    // of -1 means the outer side grew and one rotation is enough.
    if (c->balance == -1) {
      pivot->left = c->right;
      c->right = pivot;
      c->balance = 0;
      pivot->balance = 0;
      top = c;
    } else {
      avl_node* w = c->right;
      c->right = w->left;
      w->left = c;
      pivot->left = w->right;
      w->right = pivot;
      if (w->balance == -1) {
        c->balance = 0;
        pivot->balance = 1;
      } else if (w->balance == 1) {
        c->balance = -1;
        pivot->balance = 0;
      } else {
        // w is the new node itself. Inserting 30, 10, 20 gives pivot 30, c 10 and w 20; 20 becomes
        // the top with both others level.
        c->balance = 0;
        pivot->balance = 0;
      }
      w->balance = 0;
      top = w;
    }
  } else if (pivot->balance == 2) {
    avl_node* c = pivot->right;
    if (c->balance == 1) {
      pivot->right = c->left;
      c->left = pivot;
      c->balance = 0;
      pivot->balance = 0;
      top = c;
    } else {
      avl_node* w = c->left;
      c->left = w->right;
      w->right = c;
      pivot->right = w->left;
      w->left = pivot;
      if (w->balance == 1) {
        c->balance = 0;
        pivot->balance = -1;
      } else if (w->balance == -1) {
        c->balance = 1;
        pivot->balance = 0;
      } else {
        c->balance = 0;
        pivot->balance = 0;
      }
      w->balance = 0;
      top = w;
    }
  }
  // A rotation gives the subtree its height from before the insertion, so only the link above it
  // needs changing. That link still points to pivot, which is how the side is found.
  if (top != nullptr) {
    if (pivot_parent == nullptr) {
      T.root = top;
    } else if (pivot_parent->left == pivot) {
      pivot_parent->left = top;
    } else {
      pivot_parent->right = top;
    }
  }
  return &n->payload;
}

// Nearest means order, not distance: with keys 10, 20 and 40, looking for 35 returns 20, and
// looking for 5 returns 10. The recorded search path is left untouched.
tree_data* avl_find_nearest(const avl_tree& T, int key) {
  avl_node* smaller = nullptr;
  avl_node* greater = nullptr;
  for (avl_node* n = T.root; n != nullptr;) {
    if (key == n->payload.diagonal) return &n->payload;
    if (key > n->payload.diagonal) {
      // Each later right turn finds a larger key that is still below the target, so the last one
      // kept is the greatest smaller key.
      smaller = n;
      n = n->right;
    } else {
      greater = n;
      n = n->left;
    }
  }
  if (smaller != nullptr) return &smaller->payload;
  if (greater != nullptr) return &greater->payload;
  return nullptr;
}

}  // namespace zelk
