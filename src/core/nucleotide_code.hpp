// The 5-bit nucleotide code: every sequence is held as one byte per letter,
// 0 to 15 for "ACGTRYNUKWSMVHDB" and code + 16 for the lowercase letter, so
// bit 4 is the lowercase flag. Every table lookup of the program (scores,
// seeds, complements, display letters) is indexed by these codes.
#pragma once

#include <array>
#include <cstdint>

namespace zelk {

inline constexpr int kNbCodes = 32;
inline constexpr std::uint8_t kLowercaseBit = 16;

inline constexpr char code_letter[kNbCodes + 1] = "ACGTRYNUKWSMVHDBacgtrynukwsmvhdb";

// 2-bit base used by seed keys and trinucleotide codes: A 0, C 1, G 2, T 3;
// R reads as A, Y as C, U as T, every other code as A.
inline constexpr std::array<std::uint8_t, kNbCodes> code_base{
    0, 1, 2, 3, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 1, 2, 3, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0};

// Complement keeping the case. K pairs with W and S with M; N is its own.
inline constexpr std::array<std::uint8_t, kNbCodes> code_complement{
    3,  2,  1,  0,  5,  4,  6,  0,  9,  8,  11, 10, 15, 14, 13, 12,
    19, 18, 17, 16, 21, 20, 22, 16, 25, 24, 27, 26, 31, 30, 29, 28};

// Codes that no seed may cover before -l: N and the ambiguity codes.
inline constexpr std::array<std::uint8_t, kNbCodes> code_masked_default{
    0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1,
    0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1};

}  // namespace zelk
