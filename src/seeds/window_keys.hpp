// Seed keys of successive windows of one sequence, for the two scan loops
// (the index of the query chunk and the scan of the other sequence).
//
// A key follows seed_key exactly: two bits (code_base) per '#' position, one
// bit (code_base mod 2) per '@' position, the first care position in the most
// significant bits, and no key when any letter under the span is masked.
// Instead of re-reading the whole window at every position:
//  - the masked test uses the position of the next masked letter, kept up to
//    date as the window moves (each letter is looked at once);
//  - for spans up to 32 the care letters come from two rolling words holding
//    the 2-bit bases and their low bits of the next 32 letters, so a run of
//    consecutive '#' (or '@') positions costs one shift and one mask.
// Longer spans read their care letters one by one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/nucleotide_code.hpp"

namespace zelk {

inline constexpr int kNoKey = -1;

// One pattern prepared for the scans.
class SeedShape {
 public:
  SeedShape() = default;
  explicit SeedShape(const std::string& pattern) {
    span_ = static_cast<int>(pattern.size());
    for (int i = 0; i < span_; ++i) {
      const char c = pattern[static_cast<std::size_t>(i)];
      if (c != '#' && c != '@') continue;
      const bool two = c == '#';
      weight_ += two ? 2 : 1;
      care_offset_.push_back(i);
      care_two_bits_.push_back(two ? 1 : 0);
      // Runs of one kind of care position, for the rolling words.
      if (!runs_.empty() && runs_.back().two == two &&
          runs_.back().offset + runs_.back().length == i) {
        ++runs_.back().length;
      } else {
        runs_.push_back({two, i, 1, 0, 0, 0});
      }
    }
    for (Run& r : runs_) {
      // Letter j of the window sits at bits [62 - 2j, 63 - 2j] of the base
      // word and at bit 31 - j of the low-bit word.
      const int end = r.offset + r.length;
      r.bits = r.two ? 2 * r.length : r.length;
      r.shift = r.two ? 64 - 2 * end : 32 - end;
      r.mask = r.bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << r.bits) - 1;
    }
    // Keys wider than 62 bits cannot be shifted in one word; they are never
    // valid keys anyway and take the letter-by-letter path.
    packed_ = span_ <= 32 && weight_ <= 62;
  }

  int span() const { return span_; }
  int weight() const { return weight_; }
  int nb_care() const { return static_cast<int>(care_offset_.size()); }
  int care_offset(int i) const { return care_offset_[static_cast<std::size_t>(i)]; }
  bool care_is_two_bits(int i) const { return care_two_bits_[static_cast<std::size_t>(i)] != 0; }

  // Key from the rolling words of the window's first letter (span <= 32).
  std::uint64_t key_from_words(std::uint64_t bases, std::uint64_t low_bits) const {
    std::uint64_t key = 0;
    for (const Run& r : runs_) {
      const std::uint64_t w = r.two ? bases : low_bits;
      key = (key << r.bits) | ((w >> r.shift) & r.mask);
    }
    return key;
  }
  // Key read letter by letter from the window (any span).
  std::uint64_t key_from_letters(const std::uint8_t* window) const {
    std::uint64_t key = 0;
    const std::size_t n = care_offset_.size();
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t b = code_base[window[care_offset_[i]] & 31u];
      key = care_two_bits_[i] != 0 ? (key << 2) | b : (key << 1) | (b & 1u);
    }
    return key;
  }
  bool packed() const { return packed_; }

 private:
  struct Run {
    bool two;    // '#' run (2 bits a letter) or '@' run (1 bit)
    int offset;  // first window position of the run
    int length;
    int bits;
    int shift;
    std::uint64_t mask;
  };
  int span_ = 0;
  int weight_ = 0;
  bool packed_ = true;
  std::vector<int> care_offset_;
  std::vector<std::uint8_t> care_two_bits_;
  std::vector<Run> runs_;
};

// The window start moving from `start` (0 by default) to the end of one
// sequence. The next masked letter is looked for a stretch at a time, so a
// reader made to key a few windows (the digests of a split scan) costs
// nothing like the rest of the sequence.
class WindowReader {
 public:
  WindowReader(const std::uint8_t* seq, int len, const std::array<std::uint8_t, 32>& masked,
               int start = 0)
      : seq_(seq), len_(len), masked_(masked), pos_(start) {
    for (int i = 0; i < 32; ++i) push(letter_base(start + i));
    find_masked(start);
  }

  int pos() const { return pos_; }

  void advance() {
    ++pos_;
    push(letter_base(pos_ + 31));
    if (next_masked_ < pos_) {
      find_masked(pos_);
    } else if (next_masked_ < pos_ + 32 && !masked_at(next_masked_)) {
      find_masked(next_masked_);  // the end of the stretch looked at
    }
  }

  // Key of `shape` for the window starting at pos(), or kNoKey when a letter
  // under it is masked, or the key does not fit a non-negative int. The
  // window must lie inside the sequence.
  int key(const SeedShape& shape) const {
    if (next_masked_ - pos_ < shape.span()) return kNoKey;
    const std::uint64_t k = shape.packed() ? shape.key_from_words(bases_, low_bits_)
                                           : shape.key_from_letters(seq_ + pos_);
    return k > 0x7fffffffu ? kNoKey : static_cast<int>(k);
  }

 private:
  // Letters past the end read as A; no window that covers them is keyed.
  std::uint64_t letter_base(int i) const { return i < len_ ? code_base[seq_[i] & 31u] : 0; }
  void push(std::uint64_t b) {
    bases_ = (bases_ << 2) | b;
    low_bits_ = (low_bits_ << 1) | (b & 1u);
  }
  bool masked_at(int i) const { return i < len_ && masked_[seq_[i] & 31u] != 0; }
  // next_masked_: the first masked letter from `from` on within the next
  // kMaskedLook letters, else the end of that stretch (or of the sequence).
  // Either way no window starting before it and ending 32 letters before it
  // holds a masked letter, which is all key() asks.
  void find_masked(int from) {
    const int stop = len_ - from > kMaskedLook ? from + kMaskedLook : len_;
    int i = from;
    while (i < stop && masked_[seq_[i] & 31u] == 0) ++i;
    next_masked_ = i;
  }
  static constexpr int kMaskedLook = 4096;

  const std::uint8_t* seq_;
  int len_;
  const std::array<std::uint8_t, 32>& masked_;
  int pos_ = 0;
  int next_masked_ = 0;
  std::uint64_t bases_ = 0;     // letter pos+j at bits [62 - 2j, 63 - 2j]
  std::uint64_t low_bits_ = 0;  // low bit of letter pos+j at bit 31 - j (higher bits: stale)
};

}  // namespace zelk
