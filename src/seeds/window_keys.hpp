// Seed keys of successive windows of one sequence, for the two scan loops
// (the index of the query chunk and the scan of the other sequence).
//
// A key follows seed_key exactly: two bits (code_base) per '#' position, one
// bit (code_base mod 2) per '@' position, the first care position in the most
// significant bits, and no key when any letter under the span is masked.
// Instead of re-reading the whole window at every position:
//  - the masked test uses the position of the next masked letter, looked for
//    a stretch at a time when a key reaches it (each letter is looked at
//    once);
//  - for spans up to 32 the 2-bit bases of the next 32 letters roll through
//    one word, and each byte of it (four letters) gives its care bits, already
//    in their places in the key, from a table of 256 entries.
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
    }
    // Keys wider than 62 bits cannot be built in one word; they are never
    // valid keys anyway and take the letter-by-letter path.
    packed_ = span_ <= 32 && weight_ <= 62;
    if (packed_) build_byte_keys();
  }

  int span() const { return span_; }
  int weight() const { return weight_; }
  int nb_care() const { return static_cast<int>(care_offset_.size()); }
  int care_offset(int i) const { return care_offset_[static_cast<std::size_t>(i)]; }
  bool care_is_two_bits(int i) const { return care_two_bits_[static_cast<std::size_t>(i)] != 0; }

  // Key from the base word of the window's first letter (span <= 32).
  std::uint64_t key_from_word(std::uint64_t bases) const {
    const std::uint64_t* t = byte_keys_.data();
    std::uint64_t key = t[bases >> 56] | t[256 + ((bases >> 48) & 0xffu)] |
                        t[512 + ((bases >> 40) & 0xffu)] | t[768 + ((bases >> 32) & 0xffu)];
    if (low_half_) {
      key |= t[1024 + ((bases >> 24) & 0xffu)] | t[1280 + ((bases >> 16) & 0xffu)] |
             t[1536 + ((bases >> 8) & 0xffu)] | t[1792 + (bases & 0xffu)];
    }
    return key;
  }
  // Key read letter by letter from the window (any span).
  [[gnu::noinline]] std::uint64_t key_from_letters(const std::uint8_t* window) const {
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
  // The care bits of the base word: both bits of a '#' letter, the low bit of
  // an '@' letter (letter j at bits 62 - 2j and 63 - 2j). A care bit's place
  // in the key is the number of care bits below it, so the first care letter
  // ends up most significant; byte_keys_ holds, for each byte of the word from
  // the top down, the key bits of its 256 values: the top four bytes (spans up
  // to 16), or all eight when care bits lie in the low half.
  void build_byte_keys() {
    std::uint64_t care = 0;
    for (int i = 0; i < nb_care(); ++i) {
      const int low = 62 - 2 * care_offset(i);
      care |= std::uint64_t{1} << low;
      if (care_is_two_bits(i)) care |= std::uint64_t{1} << (low + 1);
    }
    low_half_ = (care & 0xffffffffu) != 0;
    for (int shift = 56; shift >= (low_half_ ? 0 : 32); shift -= 8) {
      const int below = __builtin_popcountll(care & ((std::uint64_t{1} << shift) - 1));
      for (unsigned v = 0; v < 256; ++v) {
        std::uint64_t key = 0;
        int place = below;
        for (int k = 0; k < 8; ++k) {
          if (((care >> (shift + k)) & 1u) == 0) continue;
          key |= std::uint64_t{(v >> k) & 1u} << place++;
        }
        byte_keys_.push_back(key);
      }
    }
  }

  int span_ = 0;
  int weight_ = 0;
  bool packed_ = true;
  std::vector<int> care_offset_;
  std::vector<std::uint8_t> care_two_bits_;
  std::vector<std::uint64_t> byte_keys_;
  bool low_half_ = false;  // care bits in the low half of the base word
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
  }

  // Key of `shape` for the window starting at pos(), or kNoKey when a letter
  // under it is masked, or the key does not fit a non-negative int. The
  // window must lie inside the sequence.
  [[gnu::always_inline]] int key(const SeedShape& shape) const {
    if (next_masked_ - pos_ < shape.span() && !unmasked_for(shape.span())) return kNoKey;
    const std::uint64_t k =
        shape.packed() ? shape.key_from_word(bases_) : shape.key_from_letters(seq_ + pos_);
    return k > 0x7fffffffu ? kNoKey : static_cast<int>(k);
  }
  // The same, kNoKey for a window that passes the sequence's end: the key a
  // scan gives the window at pos().
  [[gnu::always_inline]] int key_in_sequence(const SeedShape& shape) const {
    return pos_ > len_ - shape.span() ? kNoKey : key(shape);
  }

 private:
  // Letters past the end read as A; no window that covers them is keyed.
  std::uint64_t letter_base(int i) const { return i < len_ ? code_base[seq_[i] & 31u] : 0; }
  void push(std::uint64_t b) { bases_ = (bases_ << 2) | b; }
  bool masked_at(int i) const { return i < len_ && masked_[seq_[i] & 31u] != 0; }
  // Whether no letter of the `span` letters from pos() is masked: the search
  // starts again from pos() once the window has passed the masked letter
  // found, and goes on past the stretch looked at while the span reaches
  // beyond it. Called only when the span reaches next_masked_, about once
  // per stretch or masked letter.
  [[gnu::noinline]] bool unmasked_for(int span) const {
    if (next_masked_ < pos_) find_masked(pos_);
    while (next_masked_ - pos_ < span) {
      if (next_masked_ >= len_ || masked_at(next_masked_)) return false;
      find_masked(next_masked_);
    }
    return true;
  }
  // next_masked_: the first masked letter from `from` on within the next
  // kMaskedLook letters, else the end of that stretch (or of the sequence).
  // Either way no letter from `from` to just before it is masked.
  void find_masked(int from) const {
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
  mutable int next_masked_ = 0;  // see find_masked
  std::uint64_t bases_ = 0;      // letter pos+j at bits [62 - 2j, 63 - 2j]
};

}  // namespace zelk
