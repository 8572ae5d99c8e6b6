// The reader on gzip input: every compressed form of a file (one member,
// concatenated members, BGZF blocks, members placed across the reader's
// input blocks) reads exactly as the plain file, warnings included; damaged
// compressed files end with an error naming the file, never with a shorter
// sequence.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/fatal.hpp"
#include "input/fasta_reader.hpp"
#include "input/gzip_fixture.hpp"
#include "input/reader_fixture.hpp"
#include "support/run_binary.hpp"

namespace zelk {
namespace {

using test::bgzf_file;
using test::gzip_member;
using test::read_path;
using test::ReadResult;
using test::TempDir;

// The error thrown while reading `path`, with what was warned before it.
struct ReadFailure {
  FatalError error{0, ""};
  bool thrown = false;
};

ReadFailure read_failure(const std::string& path) {
  ReadFailure f;
  try {
    read_path(path);
  } catch (const FatalError& e) {
    f.error = e;
    f.thrown = true;
  }
  return f;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Reads `plain` and its compressed form `packed` and expects the same
// result; file names in the warnings and the chunk names are the ones given.
void expect_same_reading(const std::string& plain, const std::string& packed) {
  const ReadResult a = read_path(plain);
  const ReadResult b = read_path(packed);
  EXPECT_EQ(b.seq.data, a.seq.data);
  EXPECT_EQ(b.seq.size, a.seq.size);
  EXPECT_EQ(b.seq.nbchunks, a.seq.nbchunks);
  std::vector<std::string> names = a.seq.chunkname;
  for (std::string& n : names) n = replace_all(n, plain, packed);
  EXPECT_EQ(b.seq.chunkname, names);
  EXPECT_EQ(b.seq.chunksize, a.seq.chunksize);
  EXPECT_EQ(b.seq.chunkstart, a.seq.chunkstart);
  EXPECT_EQ(b.bases, a.bases);
  EXPECT_EQ(b.words, a.words);
  EXPECT_EQ(b.warnings, replace_all(a.warnings, plain, packed));
}

// A file with every kind of line: letters before the first header, CRLF,
// empty chunks, invalid characters, lowercase and ambiguity letters, a last
// header without letters. 20000 lines are more than one 1 MiB reader block.
std::string mixed_text(int lines) {
  std::string t = "ACGTX\n>first chunk\r\n";
  std::uint32_t s = 12345;
  for (int line = 0; line < lines; ++line) {
    for (int i = 0; i < 60; ++i) {
      s = s * 1103515245u + 12345u;
      t += "ACGTacgtNRYU"[(s >> 16) % 12];
    }
    t += line % 7 == 0 ? "\r\n" : "\n";
    if (line % 9000 == 8999) t += ">empty\n>next\t" + std::to_string(line) + "\n";
    if (line == lines / 2) t += "-*1\n";
  }
  return t + ">trailing empty\n";
}

TEST(CompressedInput, EveryCompressedFormReadsAsThePlainFile) {
  const std::string example1 = test::read_file(std::string(ZELK_SOURCE_DIR) + "/data/example1.fa");
  const std::string example2 = test::read_file(std::string(ZELK_SOURCE_DIR) + "/data/example2.fa");
  struct Text {
    const char* name;
    std::string text;
  };
  const Text kTexts[] = {
      {"example1", example1},
      {"example2", example2},
      {"mixed", mixed_text(20000)},
      {"no_header_named_by_the_file", "ACGT\nTT X\n"},
  };
  struct Form {
    const char* name;
    std::string (*make)(const std::string&);
  };
  const Form kForms[] = {
      {"one_member", [](const std::string& t) { return gzip_member(t); }},
      {"stored_blocks", [](const std::string& t) { return gzip_member(t, 0); }},
      {"name_comment_and_header_crc",
       [](const std::string& t) { return test::gzip_member_named(t); }},
      {"two_members_split_mid_line",
       [](const std::string& t) {
         const std::size_t half = t.size() / 2 + 3;
         return gzip_member(t.substr(0, half)) + gzip_member(t.substr(half));
       }},
      {"empty_members_around",
       [](const std::string& t) { return gzip_member("") + gzip_member(t) + gzip_member(""); }},
      {"bgzf", [](const std::string& t) { return bgzf_file(t); }},
  };
  TempDir dir;
  for (const Text& text : kTexts) {
    const std::string plain = dir.file(std::string(text.name) + ".fa", text.text);
    for (const Form& form : kForms) {
      SCOPED_TRACE(std::string(text.name) + " / " + form.name);
      // No .gz suffix: the content alone tells that the file is compressed.
      const std::string packed = dir.file(std::string(text.name) + "." + form.name + ".fa",
                                          form.make(text.text));
      expect_same_reading(plain, packed);
    }
  }
}

TEST(CompressedInput, MembersStartingAcrossAnInputBlockAreRead) {
  // The next member's magic bytes put at and around the end of the gzip
  // source's 256 KiB input block, in the first pass (the block starts after
  // the two bytes read to recognise the file) and in the second (it starts
  // at byte 0).
  constexpr std::size_t kInputBlock = std::size_t{1} << 18;
  const std::string text = ">a b\nACGTTGCA\n>c\nGGX\n";
  TempDir dir;
  const std::string plain = dir.file("plain.fa", text);
  for (const std::size_t offset :
       {kInputBlock - 1, kInputBlock, kInputBlock + 1, kInputBlock + 2, kInputBlock + 3}) {
    SCOPED_TRACE(offset);
    const std::string padding = test::gzip_padding(offset);
    ASSERT_EQ(padding.size(), offset);
    expect_same_reading(plain, dir.file("packed.fa", padding + gzip_member(text)));
  }
}

TEST(CompressedInput, APlainFileNamedGzIsReadAsPlain) {
  TempDir dir;
  const ReadResult r = read_path(dir.file("in.fa.gz", ">x\nACGT\n"));
  EXPECT_EQ(r.seq.chunkname, std::vector<std::string>{"x"});
  EXPECT_EQ(r.seq.size, 4);
}

TEST(CompressedInput, DamagedCompressedFilesEndTheRunNamingTheFile) {
  const std::string text = mixed_text(10000);
  const std::string member = gzip_member(text);
  const std::string bgzf = bgzf_file(text);
  const std::string named = test::gzip_member_named(text);  // header CRC at bytes 34-35
  const std::size_t n = member.size();
  auto flipped = [](std::string s, std::size_t at) {
    s[at] = static_cast<char>(s[at] ^ 0x01);
    return s;
  };
  struct Case {
    const char* name;
    std::string content;
    std::string message;  // "@" stands for the file path; empty: any corrupt-data message
  };
  const std::string truncated = "* Error : file \"@\" : truncated gzip data\n";
  const std::string trailing =
      "* Error : file \"@\" : corrupt gzip data (data after the last member is not a gzip "
      "member)\n";
  const Case kCases[] = {
      {"magic_only", member.substr(0, 2), truncated},
      {"header_only", member.substr(0, 10), truncated},
      {"cut_in_the_middle", member.substr(0, n / 2), truncated},
      {"trailer_missing", member.substr(0, n - 8), truncated},
      {"last_trailer_byte_missing", member.substr(0, n - 1), truncated},
      {"second_member_cut", member + member.substr(0, n / 3), truncated},
      {"bgzf_end_block_cut", bgzf.substr(0, bgzf.size() - 14), truncated},
      {"crc_corrupted", flipped(member, n - 8),
       "* Error : file \"@\" : corrupt gzip data (incorrect data check)\n"},
      {"length_corrupted", flipped(member, n - 1),
       "* Error : file \"@\" : corrupt gzip data (incorrect length check)\n"},
      {"unknown_method", flipped(member, 2),
       "* Error : file \"@\" : corrupt gzip data (unknown compression method)\n"},
      {"header_crc_corrupted", flipped(named, 10 + 6 + 18),
       "* Error : file \"@\" : corrupt gzip data (header crc mismatch)\n"},
      {"deflate_data_corrupted", flipped(member, n / 2), ""},
      {"text_after_the_last_member", member + ">x\nACGT\n", trailing},
      {"one_byte_after_the_last_member", member + "\x1f", trailing},
      {"zero_padding_after_the_last_member", member + std::string(512, '\0'), trailing},
  };
  TempDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("in.fa", c.content);
    const ReadFailure f = read_failure(path);
    EXPECT_TRUE(f.thrown) << "read without error";
    if (!f.thrown) continue;
    EXPECT_EQ(f.error.status, 1);
    if (c.message.empty()) {
      EXPECT_EQ(f.error.message.rfind("* Error : file \"" + path + "\" : corrupt gzip data (", 0),
                0u)
          << f.error.message;
    } else {
      EXPECT_EQ(f.error.message, replace_all(c.message, "@", path));
    }
  }
}

}  // namespace
}  // namespace zelk
