// Runs of the whole program on bad or unusual input files: every file error
// ends the run with its message and status 1, and odd but readable files
// (CRLF, NUL and binary bytes, very long lines) are read with their warnings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.hpp"

namespace zelk::test {
namespace {

// Enough letters for the default seeds to index the chunk.
const std::string kSequence = "ACGTTGCAAGGCTTACCGATGCATCGGATCCAAGTTGACCTAGGATCCGTA";

std::string warning(const std::string& file, const std::string& what, const std::string& where) {
  return "* Warning : file \"" + file + "\" : invalid character " + what + " on " + where +
         " (ignored and not reported anymore on this file)\n";
}

struct Case {
  const char* name;
  std::string content;            // written to in.fa in a fresh folder
  std::vector<std::string> args;  // run in that folder
  int status;
  std::string err;  // the whole standard error stream, or its start when `prefix`
  bool prefix;
};

std::vector<Case> cases() {
  const std::string good = ">good\n" + kSequence + "\n";
  std::string long_line = ">long\n" + kSequence + std::string(5000000, 'N') + "X\n";
  std::string binary;
  binary += '\0';
  binary += "\x01\xFF";
  binary += '\0';
  std::string nul_inside = ">a\nACGT";
  nul_inside += '\0';
  nul_inside += kSequence + "\n";
  return {
      {"empty_file", "", {"in.fa"}, 1, "* Error : empty file \"in.fa\"\n", false},
      {"headers_only", ">a\n>b ACGT\n", {"in.fa"}, 1, "* Error : empty file \"in.fa\"\n", false},
      {"binary_bytes_only",
       binary,
       {"in.fa"},
       1,
       warning("in.fa", std::string("'") + '\0' + "' (\"0x 0\")", "line 1, column 1") +
           warning("in.fa", "'\x01' (\"0x 1\")", "line 1, column 2") +
           warning("in.fa", "'\xFF' (\"0xFF\")", "line 1, column 3") +
           "* Error : empty file \"in.fa\"\n",
       false},
      {"header_char_inside_a_line",
       ">a\n" + kSequence + "\nACGT >x\n",
       {"in.fa"},
       1,
       "* Error : file \"in.fa\" : invalid header char '>' on line 3, column 6\n",
       false},
      {"directory_given_as_a_file", good, {"."}, 1, "* Error : unable to open \".\": errno = 21 \n",
       false},
      {"second_file_empty", "", {"good.fa", "in.fa"}, 1,
       "* Error : empty file \"in.fa\"\n", false},
      {"crlf_line_ends", ">a b\r\n" + kSequence + "\r\n" + kSequence + "\r\n", {"-d", "3", "in.fa"}, 0,
       "", true},
      {"nul_byte_inside_a_sequence",
       nul_inside,
       {"-d", "3", "in.fa"},
       0,
       warning("in.fa", std::string("'") + '\0' + "' (\"0x 0\")", "line 2, column 5"),
       true},
      {"line_of_megabytes_without_newline_and_huge_header",
       ">" + std::string(3000000, 'h') + "\n" + long_line,
       {"-d", "3", "in.fa"},
       0,
       warning("in.fa", "'X' (\"0x58\")",
               "line 3, column " + std::to_string(kSequence.size() + 5000000 + 1)),
       true},
  };
}

TEST(ReaderEndToEnd, BadInputEndsWithItsMessageAndOddInputIsRead) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string dir = make_temp_dir();
    write_file(dir + "/in.fa", c.content);
    write_file(dir + "/good.fa", ">good\n" + kSequence + "\n");
    const RunResult r = run_zelk(c.args, dir);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(r.status, c.status);
    if (c.prefix) {
      EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
      EXPECT_EQ(r.err.find("* Warning : file", c.err.size()), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("* Error"), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(r.out, "");
    }
  }
}

}  // namespace
}  // namespace zelk::test
