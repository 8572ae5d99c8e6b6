#include "postproc/grouping.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "core/fatal.hpp"

namespace zelk {
namespace {

using i64 = std::int64_t;

// Bounds of the link scan and of the junction search.
constexpr i64 kReach = 131072;
constexpr i64 kJunctionBound = 524288;
// Products are clamped here so that the few sums built from them stay far
// inside the 64-bit range; every value compared with an int score is still
// ordered correctly.
constexpr i64 kProductClamp = i64{1} << 62;

i64 abs64(i64 v) { return v < 0 ? -v : v; }

i64 clamped_product(i64 a, i64 b) {
  i64 r = 0;
  if (__builtin_mul_overflow(a, b, &r) || r > kProductClamp || r < -kProductClamp) {
    return ((a < 0) != (b < 0)) ? -kProductClamp : kProductClamp;
  }
  return r;
}

int clamp_to_int(i64 v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// The run-wide counters wrap instead of overflowing.
void bump(int& counter) { counter = static_cast<int>(static_cast<unsigned>(counter) + 1u); }

// Tuple coordinates once the tuple belongs to an MA (diag_offset 0).
i64 qstart(const tuple* t) { return i64{t->end} - t->diag - t->size; }
i64 qend(const tuple* t) { return i64{t->end} - t->diag; }
i64 ostart(const tuple* t) { return i64{t->end} - t->size; }
i64 oend(const tuple* t) { return t->end; }

bool ends_at_or_after(const tuple* v, const tuple* u) {
  return qend(v) >= qend(u) && oend(v) >= oend(u);
}

// 0 when the tuples touch or overlap on a sequence, else the area of the
// unaligned rectangle between them.
i64 junction_cost(const tuple* u, const tuple* v) {
  const i64 g1 = qstart(v) - qend(u);
  const i64 g2 = ostart(v) - oend(u);
  if (g1 < 1 || g2 < 1) return 0;
  return g1 * g2;  // each below 2^31
}

// (2 delta + 1 + |t2 - t1|) x min(t1, t2) > kReach, without overflow.
bool tuples_too_far(i64 two_delta_plus_one, const tuple* first_of_x, const tuple* last_of_y) {
  const i64 t1 = qstart(first_of_x) - qend(last_of_y);
  const i64 t2 = ostart(first_of_x) - oend(last_of_y);
  const i64 m = std::min(t1, t2);
  if (m <= 0) return false;
  const i64 factor = two_delta_plus_one + abs64(t2 - t1);
  if (factor <= 0) return false;
  return factor > kReach / m;
}

// Searches the junction of A's chain and B's chain and, when there is one,
// joins them there: the joining tuple of B is shortened so that it starts
// after the end of A's tuple, A's tuples after the junction and B's tuples
// before it are released, and B loses its chain. Returns false (nothing
// changed) when there is no junction.
bool join_chains(feature& f, MA* A, MA* B) {
  tuple* a0 = A->tuples;
  tuple* b0 = B->tuples;
  if (a0 == nullptr || b0 == nullptr) return false;
  tuple* u_best = nullptr;
  tuple* v_best = nullptr;
  if (!ends_at_or_after(b0, a0)) {
    tuple* v = b0;
    while (v != nullptr && !ends_at_or_after(v, a0)) v = v->next;
    if (v == nullptr) return false;
    u_best = a0;
    v_best = v;
  } else {
    tuple* u = a0;
    while (u->next != nullptr && ends_at_or_after(b0, u->next)) u = u->next;
    i64 best_cost = kJunctionBound;
    const i64 first_cost = junction_cost(u, b0);
    if (first_cost < kJunctionBound) {
      u_best = u;
      v_best = b0;
      best_cost = first_cost;
    }
    tuple* cursor = b0;
    for (tuple* t = u; t != nullptr; t = t->next) {
      while (cursor != nullptr && !ends_at_or_after(cursor, t)) cursor = cursor->next;
      if (cursor == nullptr) break;
      const i64 cost = junction_cost(t, cursor);
      if (cost == 0 || cost < best_cost) {
        u_best = t;
        v_best = cursor;
        best_cost = cost;
      }
    }
    if (u_best == nullptr) return false;
  }
  // Shortening one letter at a time stops at this size (v ends at or after u).
  const i64 room = std::min(qend(v_best) - qend(u_best), oend(v_best) - oend(u_best));
  if (v_best->size > room) v_best->size = static_cast<int>(room);

  f.store.free_chain(u_best->next);
  for (tuple* t = b0; t != v_best;) {
    tuple* next = t->next;
    f.store.tuples.release(t);
    t = next;
  }
  u_best->next = v_best;
  B->tuples = nullptr;
  return true;
}

// Frees a tree element after taking it out of every partner's table, so no
// table keeps a pointer to it (a no-op once the links were undone).
void release_element(GroupingPools& pools, list_MA* e) {
  if (e->producer != nullptr) {
    for (int i = 0; i < e->producer->count; ++i) {
      table_MA_remove_all(e->producer->elem[i]->customer, e);
    }
  }
  if (e->customer != nullptr) {
    for (int i = 0; i < e->customer->count; ++i) {
      table_MA_remove_all(e->customer->elem[i]->producer, e);
    }
  }
  free_list_MA(pools, e);
}

// Enters MA x in Q and T; returns its tree element. Tables for an element
// added to an existing diagonal are made only when `with_tables`.
list_MA* enter_ma(avl_tree& T, MAQueue& Q, MA* x, bool with_tables) {
  list_MA* q = queue_push_and_sort_MA(T.pools, Q, x, nullptr);
  const int key = x->right1 - x->right2;
  tree_data* n = avl_find_nearest(T, key);
  tree_data* d = avl_insert(T, key);
  if (d->first == nullptr) {
    list_MA* e = new_data(T.pools, d, n, q);
    if (!with_tables) {
      T.pools.tables.release(e->customer);
      T.pools.tables.release(e->producer);
      e->customer = nullptr;
      e->producer = nullptr;
    }
    return e;
  }
  list_MA* e = queue_push_and_sort_MA(T.pools, *d, x, q);
  if (with_tables) {
    e->customer = T.pools.tables.alloc("l->customer", "\"main_regroup\"()");
    e->producer = T.pools.tables.alloc("l->producer", "\"main_regroup\"()");
  }
  return e;
}

// B (element b) is absorbed into A (element a, already out of Q and T): A
// takes B's end and score, B's links move to A's new element, and A is
// entered again under its new end diagonal.
void absorb(const Parameters& gp, feature& f, avl_tree& T, MAQueue& Q, list_MA* a, list_MA* b) {
  GroupingPools& pools = T.pools;
  MA* A = a->ma;
  MA* B = b->ma;
  bump(f.nb_align_linked);

  list_MA* bp = tree_q_delete(T, B, f.diagnostics.text);
  if (bp == nullptr) bp = b;
  list_MA* qb = queue_extract_MA(Q, B, f.diagnostics.text);
  if (qb != nullptr) {
    if (qb->customer != nullptr)
      print_warning(f.diagnostics.text, "window_deleter : list_MA_pac->customer is not empty");
    if (qb->producer != nullptr)
      print_warning(f.diagnostics.text, "window_deleter : list_MA_pac->customer is not empty");
    free_list_MA(pools, qb);
  }

  const i64 shift = (i64{B->left1} - B->left2) - (i64{A->right1} - A->right2);
  const i64 overlap = std::min(i64{B->left1} - A->right1, i64{B->left2} - A->right2);
  const i64 score = i64{B->score} + A->score + clamped_product(gp.gp_gap_extend, abs64(shift)) +
                    gp.gp_gap_open - abs64(clamped_product(overlap, gp.gp_max_abs_cost));
  A->score = clamp_to_int(score);
  A->right1 = B->right1;
  A->right2 = B->right2;
  B->tuples = nullptr;

  table_MA* ac = a->customer;
  for (int i = 1; i < ac->count; ++i) table_MA_delete(ac->elem[i]->producer, a, f.diagnostics.text);
  table_MA* bpp = bp->producer;
  for (int i = 1; i < bpp->count; ++i)
    table_MA_delete(bpp->elem[i]->customer, bp, f.diagnostics.text);
  pools.tables.release(ac);
  pools.tables.release(bpp);
  a->customer = nullptr;
  bp->producer = nullptr;

  list_MA* a2 = enter_ma(T, Q, A, false);
  a2->producer = a->producer;
  a2->customer = bp->customer;
  a->producer = nullptr;
  bp->customer = nullptr;
  // A and B linked both ways round, or A's producers still open, leave
  // entries that would point at a or b' once they are freed: drop or
  // rename them (nothing to do when producers retire before customers).
  table_MA_remove_all(a2->producer, bp);
  table_MA_remove_all(a2->customer, a);
  for (int i = 0; i < a2->producer->count; ++i) {
    table_MA_rename(a2->producer->elem[i]->customer, a, a2);
  }

  for (int i = 0; i < a2->customer->count;) {
    list_MA* c = a2->customer->elem[i];
    table_MA_delete(c->producer, bp, f.diagnostics.text);
    if (table_MA_insert(c->producer, a2, A->score, c, f.diagnostics.text) != 0) {
      ++i;
    } else {
      table_MA_remove_all(a2->customer, c);  // keep the links symmetric
    }
  }

  link_MA(gp, a2, f, T);
  free_list_MA(pools, a);
  free_list_MA(pools, bp);
}

}  // namespace

list_MA* tree_q_delete(avl_tree& T, const MA* ma, std::FILE* log) {
  tree_data* d = avl_search(T, ma->right1 - ma->right2);
  if (d == nullptr) {
    print_warning(log, "tree_q_delete() searched element not found : data empty");
    return nullptr;
  }
  list_MA* e = queue_extract_MA(*d, ma, log);
  if (d->first == nullptr) {
    data_unlink(d);
    avl_delete(T);
  }
  return e;
}

void clear_tree(feature& f, avl_tree& T, MAQueue& Q) {
  GroupingPools& pools = T.pools;
  while (T.root != nullptr) {
    tree_data& d = T.root->payload;
    if (d.first == nullptr) {
      // A payload without elements: drop the node.
      avl_search(T, d.diagonal);
      data_unlink(&d);
      avl_delete(T);
      continue;
    }
    list_MA* head = d.first;
    MA* ma = head->ma;
    list_MA* qe = queue_extract_MA(Q, ma, f.diagnostics.text);
    if (qe == nullptr) {
      print_warning(f.diagnostics.text, "clear_tree() : missing prod_and_cust in Q ");
    } else {
      free_list_MA(pools, qe);
    }
    list_MA* e = tree_q_delete(T, ma, f.diagnostics.text);
    if (e == nullptr) {
      print_warning(f.diagnostics.text, "clear_tree() : missing prod_and_cust in T ");
      if (T.root != nullptr && T.root->payload.first == head) {
        // The MA's key no longer leads to its element: take it out here so
        // the loop advances.
        tree_data& r = T.root->payload;
        r.first = head->next;
        if (r.first != nullptr) {
          r.first->prev = nullptr;
        } else {
          r.last = nullptr;
        }
        free_list_MA(pools, head);
      }
    } else {
      free_list_MA(pools, e);
    }
  }
  while (list_MA* e = queue_pop_MA(Q)) free_list_MA(pools, e);
}

void link_MA(const Parameters& gp, list_MA* l, feature& f, avl_tree& T) {
  MA* X = l->ma;
  // With a gap extension cost of 0 no gap length bounds the walk.
  const bool unbounded = gp.gp_gap_extend == 0;
  const i64 W = unbounded ? 0
                          : i64{gp.gp_gap_open} / gp.gp_gap_extend + 1 +
                                i64{X->score} / (-i64{gp.gp_gap_extend});
  const i64 c = i64{X->left1} - X->left2;
  const i64 two_delta_plus_one = 2 * i64{gp.gp_delta} + 1;
  const i64 L = kReach / two_delta_plus_one;
  const tuple* first_of_x = X->tuples;

  auto visit = [&](tree_data* d) {
    for (list_MA* y = d->last; y != nullptr; y = y->prev) {
      bump(f.nb_grouping_tests);
      MA* Y = y->ma;
      if (Y == X) continue;
      const i64 gap2 = i64{X->left2} - Y->right2;
      if (abs64(gap2) + 1 > L) continue;
      const i64 gap1 = i64{X->left1} - Y->right1;
      if (abs64(gap1) + 1 > L) continue;
      const tuple* last_of_y = Y->tuples;
      if (first_of_x == nullptr || last_of_y == nullptr) continue;
      while (last_of_y->next != nullptr) last_of_y = last_of_y->next;
      if (tuples_too_far(two_delta_plus_one, first_of_x, last_of_y)) continue;

      const i64 s = i64{X->score} + Y->score + gp.gp_gap_open +
                    clamped_product(gp.gp_gap_extend, abs64(c - (i64{Y->right1} - Y->right2))) -
                    abs64(clamped_product(std::min(gap1, gap2), gp.gp_max_abs_cost));
      if (s <= std::max(X->score, Y->score)) continue;
      // Only an element that re-enters with inherited links can meet y twice.
      if (table_MA_contains(l->producer, y)) continue;
      const int score = clamp_to_int(s);
      if (table_MA_insert(y->customer, l, score, y, f.diagnostics.text) != 0) {
        if (table_MA_insert(l->producer, y, score, l, f.diagnostics.text) == 0)
          table_MA_delete(y->customer, l, f.diagnostics.text);
      }
    }
  };

  tree_data* own = avl_find_nearest(T, X->right1 - X->right2);
  if (own == nullptr) return;
  visit(own);
  tree_data* lower = own->prev;
  tree_data* higher = own->next;
  for (;;) {
    if (!unbounded) {
      if (lower != nullptr && lower->diagonal < c - W) lower = nullptr;
      if (higher != nullptr && higher->diagonal > c + W) higher = nullptr;
    }
    if (lower == nullptr && higher == nullptr) break;
    if (higher != nullptr && (lower == nullptr || higher->diagonal - c < c - lower->diagonal)) {
      visit(higher);
      higher = higher->next;
    } else {
      visit(lower);
      lower = lower->prev;
    }
  }
}

void window_deleter(const Parameters& gp, int limit, feature& f, avl_tree& T, MAQueue& Q) {
  GroupingPools& pools = T.pools;
  while (Q.first != nullptr && Q.first->ma->right2 < limit) {
    MA* A = Q.first->ma;
    list_MA* a = tree_q_delete(T, A, f.diagnostics.text);
    free_list_MA(pools, queue_pop_MA(Q));
    if (a == nullptr) {
      print_warning(f.diagnostics.text, "window_deleter : missing list_MA_left in T ");
      continue;
    }
    bool absorbed = false;
    while (a->customer->count > 0) {
      list_MA* b = a->customer->elem[0];
      if (b->producer->elem[0] != a) {
        // A is not the best producer of its best customer: it gives up
        // every link and absorbs nothing.
        for (int i = 0; i < a->customer->count; ++i) {
          table_MA_delete(a->customer->elem[i]->producer, a, f.diagnostics.text);
        }
        break;
      }
      if (!join_chains(f, A, b->ma)) {
        table_MA_delete(a->customer, b, f.diagnostics.text);
        table_MA_delete(b->producer, a, f.diagnostics.text);
        continue;
      }
      absorb(gp, f, T, Q, a, b);
      absorbed = true;
      break;
    }
    if (!absorbed) release_element(pools, a);
  }
}

MA* main_regroup(const Parameters& gp, feature& f, avl_tree& T, MAQueue& Q, int window,
                 MA** run_first, MA* before, int gv_size2) {
  T.reset();
  Q = MAQueue{};
  int window_limit = 0;

  MA* m = *run_first;
  const int chunk = m->chunk;
  MA* x = m;
  for (; x != nullptr && x->chunk == chunk; x = x->next) {
    list_MA* e = enter_ma(T, Q, x, true);
    link_MA(gp, e, f, T);
    // left2 >= 0 and window >= 0: no overflow.
    if (x->left2 - window > window_limit) {
      window_limit = x->left2 - window;
      window_deleter(gp, window_limit, f, T, Q);
    }
    bump(f.nb_align_postpros);
  }
  MA* after = x;

  window_deleter(gp, gv_size2, f, T, Q);
  clear_tree(f, T, Q);

  // Absorbed MAs leave the list. One found before any survivor of the run
  // (no previous MA of the run) is unlinked from the MA in front of the run,
  // or from MA_first, after the warning.
  MA* prev = before;
  MA* new_first = nullptr;
  for (MA* cur = m; cur != after;) {
    MA* next = cur->next;
    if (cur->tuples == nullptr) {
      if (new_first == nullptr)
        print_warning(f.diagnostics.text, "main_regroup() : prev_MA undefined");
      if (prev != nullptr) {
        prev->next = next;
      } else {
        f.MA_first = next;
      }
      FreeMA(f, cur);
    } else {
      if (new_first == nullptr) new_first = cur;
      prev = cur;
      f.MA_last = cur;
    }
    cur = next;
  }
  *run_first = new_first;
  return after;
}

int group_alignments(const Parameters& gp, feature& f, int gv_size2) {
  int last_window = 0;
  if (gp.gp_window_coef > 1.0 && gp.gp_window_min <= gp.gp_window_max) {
    avl_tree T;
    MAQueue Q;

    MA* before = nullptr;
    MA* m = f.MA_first;
    while (m != nullptr) {
      MA* after = nullptr;
      i64 w = gp.gp_window_min;
      for (;;) {
        last_window = static_cast<int>(w);
        after = main_regroup(gp, f, T, Q, last_window, &m, before, gv_size2);
        if (m == nullptr) break;
        // gp_window_max fits an int, so a window that passes it does too.
        const double next = std::trunc(static_cast<double>(w) * gp.gp_window_coef) + 1.0;
        if (!(next <= static_cast<double>(gp.gp_window_max))) break;
        w = static_cast<i64>(next);
      }
      before = f.MA_last;
      m = after;
    }
  }
  if (f.MA_last != nullptr) f.MA_last->next = nullptr;
  return last_window;
}

}  // namespace zelk
