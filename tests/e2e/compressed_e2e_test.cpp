// Runs of the whole program on compressed inputs: the standard output and the
// standard error stream (run header, warnings, report) are those of the run
// on the plain files, and a damaged compressed file ends the run with its
// message and status 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "input/gzip_fixture.hpp"
#include "support/run_binary.hpp"

namespace zelk::test {
namespace {

std::string example(const std::string& name) {
  return read_file(std::string(ZELK_SOURCE_DIR) + "/data/" + name);
}

// Writes each file of `files` (name, text) in a fresh folder, compressed
// with `pack` (or as it is when null), and runs zelk there.
RunResult run_in_folder(const std::vector<std::pair<std::string, std::string>>& files,
                        std::string (*pack)(const std::string&),
                        const std::vector<std::string>& args) {
  const std::string dir = make_temp_dir();
  for (const auto& [name, text] : files) write_file(dir + "/" + name, pack ? pack(text) : text);
  RunResult r = run_zelk(args, dir);
  std::filesystem::remove_all(dir);
  r.err = mask_timings(r.err);
  return r;
}

TEST(CompressedEndToEnd, OutputAndMessagesAreThoseOfThePlainFiles) {
  // One file with warnings and CRLF lines, for the messages of the reader,
  // and a repeat to align.
  const std::string piece = example("example1.fa").substr(200, 3000);
  const std::string odd = ">odd one\r\n" + piece + "X1\r\n>copy\n" + piece;
  struct Run {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> args;
  };
  const Run kRuns[] = {
      {"two_files",
       {{"a.fa", example("example1.fa")}, {"b.fa", example("example2.fa")}},
       {"-d", "3", "a.fa", "b.fa"}},
      {"one_file_against_itself", {{"a.fa", example("example2.fa")}}, {"-d", "3", "a.fa"}},
      {"warnings_and_alignment_text", {{"odd.fa", odd}}, {"-d", "1", "odd.fa"}},
  };
  struct Form {
    const char* name;
    std::string (*pack)(const std::string&);
  };
  const Form kForms[] = {
      {"gzip", [](const std::string& t) { return gzip_member(t); }},
      {"two_members",
       [](const std::string& t) {
         return gzip_member(t.substr(0, t.size() / 3)) + gzip_member(t.substr(t.size() / 3));
       }},
      {"bgzf", [](const std::string& t) { return bgzf_file(t); }},
  };
  for (const Run& run : kRuns) {
    const RunResult plain = run_in_folder(run.files, nullptr, run.args);
    SCOPED_TRACE(run.name);
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.out, "");  // the comparison below must compare results
    for (const Form& form : kForms) {
      SCOPED_TRACE(form.name);
      const RunResult packed = run_in_folder(run.files, form.pack, run.args);
      EXPECT_EQ(packed.status, plain.status);
      EXPECT_EQ(packed.out, plain.out);
      EXPECT_EQ(packed.err, plain.err);
    }
  }
}

TEST(CompressedEndToEnd, DamagedCompressedFileEndsWithItsMessageAndStatusOne) {
  const std::string member = gzip_member(example("example1.fa"));
  std::string bad_crc = member;
  bad_crc[member.size() - 6] = static_cast<char>(bad_crc[member.size() - 6] ^ 0x40);
  struct Case {
    const char* name;
    std::string content;
    std::string err;
  };
  const Case kCases[] = {
      {"truncated", member.substr(0, member.size() - 100),
       "* Error : file \"q.fa\" : truncated gzip data\n"},
      {"crc_corrupted", bad_crc, "* Error : file \"q.fa\" : corrupt gzip data (incorrect data check)\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const RunResult r = run_in_folder(
        {{"q.fa", c.content}, {"s.fa", example("example2.fa")}}, nullptr, {"-d", "3", "q.fa", "s.fa"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
}  // namespace zelk::test
