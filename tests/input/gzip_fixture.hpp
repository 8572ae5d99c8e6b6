// Compressed forms of a text, made at test time with zlib: a plain gzip
// member, members with an extra field (BGZF blocks, or padding that puts the
// next member at a chosen byte), and concatenations of members.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace zelk::test {

// Raw deflate (no header) of `text`, or a whole gzip member when `gzip`;
// `named` gives that member a file name, a comment and a header CRC.
inline std::string deflate_text(const std::string& text, int level, bool gzip,
                                bool named = false) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, gzip ? 15 + 16 : -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  char name[] = "in.fa";
  char comment[] = "made by the tests";
  gz_header header{};
  header.name = reinterpret_cast<Bytef*>(name);
  header.comment = reinterpret_cast<Bytef*>(comment);
  header.hcrc = 1;
  if (named && deflateSetHeader(&z, &header) != Z_OK) throw std::runtime_error("no header");
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  deflateEnd(&z);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate failed");
  out.resize(z.total_out);
  return out;
}

// One gzip member of `text`.
inline std::string gzip_member(const std::string& text, int level = 6) {
  return deflate_text(text, level, true);
}

// One gzip member of `text` with a file name (as gzip writes), a comment and
// a header CRC.
inline std::string gzip_member_named(const std::string& text) {
  return deflate_text(text, 6, true, true);
}

inline void put_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// One gzip member with the extra field `extra` (FLG.FEXTRA, XLEN <= 65535).
inline std::string gzip_member_with_extra(const std::string& text, const std::string& extra) {
  std::string m = "\x1f\x8b\x08\x04";  // magic, deflate, FEXTRA
  put_le(m, 0, 4);                     // MTIME
  m += '\0';                           // XFL
  m += '\xff';                         // OS unknown
  put_le(m, static_cast<std::uint32_t>(extra.size()), 2);
  m += extra;
  m += deflate_text(text, 6, false);
  const uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
  put_le(m, static_cast<std::uint32_t>(crc), 4);
  put_le(m, static_cast<std::uint32_t>(text.size()), 4);
  return m;
}

// One BGZF block: a member whose extra field is the "BC" subfield holding
// the block size minus 1.
inline std::string bgzf_block(const std::string& text) {
  const std::string body = deflate_text(text, 6, false);
  const std::size_t block_size = 10 + 2 + 6 + body.size() + 8;
  std::string extra = "BC";
  put_le(extra, 2, 2);
  put_le(extra, static_cast<std::uint32_t>(block_size - 1), 2);
  return gzip_member_with_extra(text, extra);
}

// A BGZF file: blocks of at most 65280 bytes of text, then the empty block
// that marks the end of the file.
inline std::string bgzf_file(const std::string& text) {
  constexpr std::size_t kBlockText = 65280;
  std::string out;
  for (std::size_t at = 0; at < text.size(); at += kBlockText) {
    out += bgzf_block(text.substr(at, kBlockText));
  }
  return out + bgzf_block("");
}

// Members of empty text whose extra fields fill exactly `bytes` bytes
// (at least 22), so that what follows starts at that offset.
inline std::string gzip_padding(std::size_t bytes) {
  constexpr std::size_t kOverhead = 10 + 2 + 2 + 8;  // header, XLEN, empty deflate, trailer
  std::string out;
  while (bytes > 0) {
    std::size_t member = std::min<std::size_t>(bytes, kOverhead + 65535);
    // Leave a remainder that can still form a member.
    if (bytes - member > 0 && bytes - member < kOverhead) member -= kOverhead;
    out += gzip_member_with_extra("", std::string(member - kOverhead, 'x'));
    bytes -= member;
  }
  return out;
}

}  // namespace zelk::test
