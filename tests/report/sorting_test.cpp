// The sort keys, the radix sort (order of bits, stability, blocks), the
// per-strand sort, the merge of the strands and the merge of each query
// chunk's list into the result list.
#include "report/sorting.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <deque>
#include <limits>
#include <vector>

namespace zelk {
namespace {

// MAs of one test, identified by their index in creation order.
class Arena {
 public:
  MA* make(int score, int chunk = 0, int query_chunk = 0, int reverse = 0) {
    MA& m = mas_.emplace_back();
    m.score = score;
    m.chunk = chunk;
    m.query_chunk = query_chunk;
    m.reverse = static_cast<std::uint8_t>(reverse);
    return &m;
  }
  int id(const MA* m) const {
    for (std::size_t i = 0; i < mas_.size(); ++i) {
      if (&mas_[i] == m) return static_cast<int>(i);
    }
    return -1;
  }
  // Ids along the list; checks that `last` is its end and ends it.
  std::vector<int> ids(const MA* first, const MA* last) const {
    std::vector<int> out;
    const MA* m = first;
    const MA* prev = nullptr;
    for (; m != nullptr && out.size() <= mas_.size(); m = m->next) {
      out.push_back(id(m));
      prev = m;
    }
    EXPECT_EQ(prev, last) << "last pointer is not the end of the list";
    return out;
  }

 private:
  std::deque<MA> mas_;
};

// Links the given MAs in order and returns first and last.
void link(const std::vector<MA*>& v, MA** first, MA** last) {
  for (std::size_t i = 0; i + 1 < v.size(); ++i) v[i]->next = v[i + 1];
  if (!v.empty()) v.back()->next = nullptr;
  *first = v.empty() ? nullptr : v.front();
  *last = v.empty() ? nullptr : v.back();
}

Parameters params_for_sort(int code) {
  Parameters gp;
  gp.gp_sort = code;
  gp.gp_sort_group = code / 10;
  gp.gp_ma_compare = code % 10;
  gp.gp_chunk_compare = code / 10 >= 4 ? code / 10 : -1;
  return gp;
}

TEST(SortCriteria, KeysFollowEachCriterion) {
  MA m;
  struct Case {
    const char* name;
    int criterion;
    void (*setup)(MA&);
    int L;
    int key;
  };
  const Case kCases[] = {
      {"score", 0, [](MA& a) { a.score = -7; }, 0, -7},
      // 2.01f x 1000 is 2009.99999 in double but rounds to 2010 in float.
      {"entropy_single_precision", 1, [](MA& a) { a.entropy = 2.01f; }, 0, 2010},
      {"mutual_information", 2, [](MA& a) { a.mutual_information = -0.5f; }, 0, -500},
      {"score_times_entropy_single", 3,
       [](MA& a) {
         a.score = 1000;
         a.entropy = 2.01f;
       },
       0, 2010},
      {"entropy_truncates_towards_zero", 1, [](MA& a) { a.entropy = -0.0019f; }, 0, -1},
      {"nan_entropy", 1, [](MA& a) { a.entropy = std::nanf(""); }, 0, INT_MIN},
      {"nan_mutual_information", 2,
       [](MA& a) { a.mutual_information = std::numeric_limits<float>::quiet_NaN(); }, 0, INT_MIN},
      {"entropy_too_large", 1, [](MA& a) { a.entropy = 3e6f; }, 0, INT_MIN},
      {"entropy_too_small", 1, [](MA& a) { a.entropy = -3e6f; }, 0, INT_MIN},
      {"infinite_product", 3,
       [](MA& a) {
         a.score = 5;
         a.entropy = INFINITY;
       },
       0, INT_MIN},
      {"forward_end_on_chunk", 4,
       [](MA& a) {
         a.left1 = 10;
         a.right1 = 30;
       },
       100, 70},
      {"reverse_start_on_revcomp", 4,
       [](MA& a) {
         a.left1 = 12;
         a.right1 = 40;
         a.reverse = 1;
       },
       100, 12},
      {"start_on_second", 5, [](MA& a) { a.left2 = 7; }, 0, 2147483640},
      {"alignment_identity", 6,
       [](MA& a) {
         a.transitions = 1;
         a.left2 = 0;
         a.right2 = 2;
         a.gap_bases1 = 1;
       },
       0, 667},
      {"first_identity", 7,
       [](MA& a) {
         a.transitions = 1;
         a.transversions = 1;
         a.gap_bases1 = 1;
         a.left1 = 3;
         a.right1 = 10;
       },
       0, 572},
      {"second_identity", 8,
       [](MA& a) {
         a.transversions = 2;
         a.gap_bases2 = 1;
         a.left2 = 5;
         a.right2 = 25;
       },
       0, 850},
      // 3e6 x 1000 overflows an int; the key is still 1000 - 750.
      {"identity_without_overflow", 8,
       [](MA& a) {
         a.transitions = 3000000;
         a.left2 = 0;
         a.right2 = 4000000;
       },
       0, 250},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    m = MA{};
    c.setup(m);
    EXPECT_EQ(criterion_key(c.criterion, m, c.L), c.key);
  }
}

TEST(RadixSort, DescendingOnBits30To0AndStableOnTies) {
  Arena a;
  // -1 has all 31 low bits set; INT_MIN has none, so it ties with 0.
  std::vector<MA*> v = {a.make(5), a.make(3),       a.make(5), a.make(-1),
                        a.make(0), a.make(INT_MIN), a.make(3), a.make((1 << 30) + 1)};
  MA* first = nullptr;
  MA* last = nullptr;
  link(v, &first, &last);
  const Parameters gp = params_for_sort(0);
  RunState gv;
  radix_sort_MA(gp, gv, &first, &last, 1u << 30, 0);
  EXPECT_EQ(a.ids(first, last), (std::vector<int>{3, 7, 0, 2, 1, 6, 4, 5}));
}

TEST(RadixSort, EmptyAndSingleListsAreUnchanged) {
  Arena a;
  const Parameters gp = params_for_sort(0);
  RunState gv;
  MA* first = nullptr;
  MA* last = nullptr;
  radix_sort_MA(gp, gv, &first, &last, 1u << 30, 0);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(last, nullptr);
  MA* one = a.make(4);
  first = last = one;
  radix_sort_MA(gp, gv, &first, &last, 1u << 30, 1);
  EXPECT_EQ(first, one);
  EXPECT_EQ(last, one);
  EXPECT_EQ(one->next, nullptr);
}

TEST(RadixSort, BlocksFollowTheirFirstElement) {
  struct Case {
    const char* name;
    int code;
    std::vector<int> scores, chunks, query_chunks;
    std::vector<int> order;
  };
  const Case kCases[] = {
      // Runs of one subject chunk move whole, placed by their first key.
      {"subject_blocks",
       70,
       {10, 50, 20, 30, 5},
       {1, 1, 2, 3, 3},
       {0, 0, 0, 0, 0},
       {3, 4, 2, 0, 1}},
      // Equal first keys keep the blocks' order.
      {"tied_blocks", 50, {9, 1, 9, 8}, {4, 4, 2, 2}, {0, 0, 0, 0}, {0, 1, 2, 3}},
      // Two blocks of one chunk that become neighbours merge into one block
      // led by the earlier one: 20 then 30, then 10.
      {"blocks_join_when_adjacent", 70, {20, 10, 30}, {1, 2, 1}, {0, 0, 0}, {0, 2, 1}},
      // The end-of-run sort of groups 4 and 6: blocks of one query chunk.
      {"query_chunk_blocks",
       40,
       {10, 8, 40, 1, 25},
       {0, 1, 0, 1, 0},
       {0, 0, 1, 1, 2},
       {2, 3, 4, 0, 1}},
      {"query_chunk_blocks_60",
       60,
       {10, 8, 40, 1, 25},
       {0, 1, 0, 1, 0},
       {0, 0, 1, 1, 2},
       {2, 3, 4, 0, 1}},
      // Group 8: blocks of one (query chunk, subject chunk) pair. (0,1) and
      // (2,0) are different pairs even where 0 + 1 x 2 equals 2 + 0 x 2.
      {"pair_blocks", 80, {10, 3, 30, 20, 2}, {1, 1, 0, 1, 1}, {0, 0, 2, 2, 2}, {2, 3, 4, 0, 1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Arena a;
    std::vector<MA*> v;
    for (std::size_t i = 0; i < c.scores.size(); ++i) {
      v.push_back(a.make(c.scores[i], c.chunks[i], c.query_chunks[i]));
    }
    MA* first = nullptr;
    MA* last = nullptr;
    link(v, &first, &last);
    const Parameters gp = params_for_sort(c.code);
    RunState gv;
    gv.file2.nbchunks = 2;
    radix_sort_MA(gp, gv, &first, &last, 1u << 30, 1);
    EXPECT_EQ(a.ids(first, last), c.order);
  }
}

TEST(RadixSort, PositionCriterionUsesEachQueryChunkLength) {
  // Criterion 4 across query chunks of lengths 100 and 30: forward keys are
  // L - right1, reverse keys left1.
  Arena a;
  MA* m0 = a.make(0, 0, 0);  // key 100 - 90 = 10
  m0->left1 = 80;
  m0->right1 = 90;
  MA* m1 = a.make(0, 0, 1);  // key 30 - 10 = 20
  m1->right1 = 10;
  MA* m2 = a.make(0, 0, 1, 1);  // reverse: key 15
  m2->left1 = 15;
  m2->right1 = 20;
  MA* first = nullptr;
  MA* last = nullptr;
  link({m0, m1, m2}, &first, &last);
  const Parameters gp = params_for_sort(4);
  RunState gv;
  gv.file1.nbchunks = 2;
  gv.file1.chunksize = {100, 30};
  radix_sort_MA(gp, gv, &first, &last, 1u << 30, 0);
  EXPECT_EQ(a.ids(first, last), (std::vector<int>{1, 2, 0}));
}

TEST(SortStrand, WholeListOrRunsOfOneSubjectChunk) {
  struct Case {
    const char* name;
    int code;
    std::vector<int> order;
  };
  const Case kCases[] = {
      {"whole_list", 10, {4, 1, 3, 2, 0}},
      {"runs_of_chunks", 70, {1, 0, 3, 2, 4}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Arena a;
    feature f;
    link({a.make(5, 0), a.make(9, 0), a.make(7, 1), a.make(8, 1), a.make(100, 0)}, &f.MA_first,
         &f.MA_last);
    sort_strand(params_for_sort(c.code), f);
    EXPECT_EQ(a.ids(f.MA_first, f.MA_last), c.order);
  }
}

TEST(MergeStrands, ReverseStrandFirstOnEqualKeys) {
  struct Case {
    const char* name;
    int code;
    std::vector<int> fscores, fchunks, rscores, rchunks;
    std::vector<int> order;  // forward ids first, then reverse ids
  };
  const Case kCases[] = {
      {"by_key", 0, {10, 5}, {0, 0}, {10, 5}, {0, 0}, {2, 0, 3, 1}},
      {"by_key_interleaved", 10, {9, 4, 1}, {0, 0, 0}, {9, 7}, {0, 0}, {3, 0, 4, 1, 2}},
      // Increasing chunk first, then the key; tie in chunk and key: reverse.
      {"by_chunk_then_key", 70, {3, 9}, {0, 2}, {50, 9}, {1, 2}, {0, 2, 3, 1}},
      {"forward_only", 70, {3, 9}, {0, 2}, {}, {}, {0, 1}},
      {"reverse_only", 0, {}, {}, {4}, {0}, {0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Arena a;
    feature fw;
    feature rv;
    std::vector<MA*> fv;
    std::vector<MA*> rvv;
    for (std::size_t i = 0; i < c.fscores.size(); ++i)
      fv.push_back(a.make(c.fscores[i], c.fchunks[i]));
    for (std::size_t i = 0; i < c.rscores.size(); ++i) {
      rvv.push_back(a.make(c.rscores[i], c.rchunks[i], 0, 1));
    }
    link(fv, &fw.MA_first, &fw.MA_last);
    link(rvv, &rv.MA_first, &rv.MA_last);
    MA* first = nullptr;
    MA* last = nullptr;
    merge_strands(params_for_sort(c.code), fw, rv, &first, &last);
    EXPECT_EQ(a.ids(first, last), c.order);
    EXPECT_EQ(fw.MA_first, nullptr);
    EXPECT_EQ(fw.MA_last, nullptr);
    EXPECT_EQ(rv.MA_first, nullptr);
    EXPECT_EQ(rv.MA_last, nullptr);
  }
}

TEST(MergeStrands, PositionKeysOfBothStrandsShareTheChunkLength) {
  // Forward end 30 on a chunk of 100 and reverse left1 70 are the same
  // position: the reverse MA goes first.
  Arena a;
  feature fw;
  feature rv;
  fw.query_size = rv.query_size = 100;
  MA* f = a.make(0);
  f->left1 = 20;
  f->right1 = 30;
  MA* r = a.make(0, 0, 0, 1);
  r->left1 = 70;
  r->right1 = 75;
  fw.MA_first = fw.MA_last = f;
  rv.MA_first = rv.MA_last = r;
  MA* first = nullptr;
  MA* last = nullptr;
  merge_strands(params_for_sort(4), fw, rv, &first, &last);
  EXPECT_EQ(a.ids(first, last), (std::vector<int>{1, 0}));
}

// Merges each list into the result in turn and returns the result's ids.
struct ChunkList {
  std::vector<int> scores, chunks;
  int query_chunk;
};
std::vector<int> merge_all(Arena& a, int code, const std::vector<ChunkList>& lists, RunState& gv) {
  const Parameters gp = params_for_sort(code);
  for (const ChunkList& l : lists) {
    std::vector<MA*> v;
    for (std::size_t i = 0; i < l.scores.size(); ++i) {
      v.push_back(a.make(l.scores[i], l.chunks[i], l.query_chunk));
    }
    MA* first = nullptr;
    MA* last = nullptr;
    link(v, &first, &last);
    MergeSort_MALists(gp, gv, first, last, stderr);
  }
  return a.ids(gv.gv_result_first, gv.gv_result_last);
}

TEST(MergeSortMALists, EachGroupCombinesQueryChunksItsWay) {
  struct Case {
    const char* name;
    int code;
    std::vector<ChunkList> lists;
    std::vector<int> order;
  };
  const Case kCases[] = {
      // Query chunk order: appended in processing order.
      {"append_70", 70, {{{5, 9}, {0, 1}, 0}, {{20}, {0}, 1}, {}, {{1}, {1}, 2}}, {0, 1, 2, 3}},
      {"prepend_smaller_query_chunk", 10, {{{5}, {0}, 2}, {{7, 6}, {0, 0}, 1}}, {1, 2, 0}},
      {"insert_between", 30, {{{5}, {0}, 0}, {{6}, {0}, 2}, {{7, 8}, {0, 0}, 1}}, {0, 2, 3, 1}},
      {"insert_at_head", 80, {{{5}, {0}, 1}, {{6}, {0}, 2}, {{7}, {0}, 1}}, {2, 0, 1}},
      // Group 0: by key; a later chunk goes first only with a greater key.
      {"by_key_0",
       0,
       {{{9, 5, 2}, {0, 0, 0}, 0}, {{9, 6, 2, 1}, {0, 0, 0, 0}, 1}},
       {0, 3, 4, 1, 2, 5, 6}},
      // Groups 2 and 5: increasing subject chunk, then key.
      {"chunk_then_key_2", 20, {{{9, 4}, {0, 2}, 0}, {{3, 8, 4}, {0, 1, 2}, 1}}, {0, 2, 3, 1, 4}},
      {"chunk_then_key_5", 50, {{{9, 4}, {0, 2}, 0}, {{10, 8, 5}, {0, 1, 2}, 1}}, {2, 0, 3, 4, 1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Arena a;
    RunState gv;
    EXPECT_EQ(merge_all(a, c.code, c.lists, gv), c.order);
  }
}

TEST(MergeSortMALists, WarnsWhenAnInsertedListDoesNotEnd) {
  Arena a;
  RunState gv;
  const Parameters gp = params_for_sort(70);
  MA* r0 = a.make(1, 0, 0);
  MA* r2 = a.make(1, 0, 2);
  r0->next = r2;
  gv.gv_result_first = r0;
  gv.gv_result_last = r2;
  MA* l1 = a.make(1, 0, 1);
  MA* stray = a.make(1, 0, 5);
  l1->next = stray;  // the chunk list's last MA still points somewhere
  testing::internal::CaptureStderr();
  MergeSort_MALists(gp, gv, l1, l1, stderr);
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "* Warning : \"MergeSort_MALists() : \\\"query chunk sorted\\\" list is corrupted\" \n");
  EXPECT_EQ(a.ids(gv.gv_result_first, gv.gv_result_last), (std::vector<int>{0, 2, 1}));
}

TEST(SortPipeline, OneQueryAndOneSubjectChunkGiveTheSameOrderForEveryGroup) {
  // Strand sort, strand merge, chunk sort, result merge and end sort, as
  // the driver strings them, on criterion 0.
  for (int group = 0; group <= 8; ++group) {
    SCOPED_TRACE(group);
    Arena a;
    feature fw;
    feature rv;
    link({a.make(3), a.make(8), a.make(8)}, &fw.MA_first, &fw.MA_last);
    link({a.make(8, 0, 0, 1), a.make(1, 0, 0, 1)}, &rv.MA_first, &rv.MA_last);
    const Parameters gp = params_for_sort(group * 10);
    RunState gv;
    gv.file2.nbchunks = 1;
    sort_strand(gp, fw);
    sort_strand(gp, rv);
    MA* first = nullptr;
    MA* last = nullptr;
    merge_strands(gp, fw, rv, &first, &last);
    if (gp.gp_sort_group > 4) radix_sort_MA(gp, gv, &first, &last, 1u << 30, 1);
    MergeSort_MALists(gp, gv, first, last, stderr);
    if (group == 4 || group == 6 || group == 8) {
      radix_sort_MA(gp, gv, &gv.gv_result_first, &gv.gv_result_last, 1u << 30, 1);
    }
    EXPECT_EQ(a.ids(gv.gv_result_first, gv.gv_result_last), (std::vector<int>{3, 1, 2, 0, 4}));
  }
}

}  // namespace
}  // namespace zelk
