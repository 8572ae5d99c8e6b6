/*
 * Formats the run's messages: errors are thrown as FatalError with status 1 and unwind to the
 * caller, while warnings are printed and return.
 */
#include "core/fatal.hpp"

#include <cstdio>

namespace zelk {

void allocation_failure(const char* variable, const char* function) {
  std::string text = "* Allocation Error :\"";
  text += variable;
  text += "\", function \"";
  text += function;
  text += "\"\n";
  throw FatalError(kExitFailure, std::move(text));
}

void fatal_error(std::string text) { throw FatalError(kExitFailure, std::move(text)); }

void print_warning(std::FILE* log, const char* text) {
  std::fprintf(log, "* Warning : \"%s\" \n", text);
}

}  // namespace zelk
