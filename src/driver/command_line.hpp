// The command line: `zelk [options] { file.mfas | file1.mfas file2.mfas }`,
// read from left to right into the parameters; the usage text; the error exit.
#pragma once

#include <string>
#include <string_view>

#include "core/parameters.hpp"

namespace zelk {

// Parses argv into gp. -h and -v end the run through FatalError with status 0
// (the usage text or the version line as message); every error ends through
// error_exit. Also runs the seed analysis after -p and rebuilds the matrix
// after -M and -C. The -o file is not opened here (see gp_output_name).
void ParseCommandLine(int argc, char** argv, Parameters& gp);

// The whole usage text with the current parameter values.
std::string usage_text(const Parameters& gp);

// "** ERROR:\n  " + a + b + c + "\n" + usage text, exit status 1.
[[noreturn]] void error_exit(const Parameters& gp, std::string_view a, std::string_view b,
                             std::string_view c);

}  // namespace zelk
