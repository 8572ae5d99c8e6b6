// The one way a run ends early. Library code never calls exit: it throws
// FatalError with the text to write on the standard error stream and the exit
// status; main writes the text and returns the status. Every error ends with
// status 1; only -h and -v end early with 0.
#pragma once

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <utility>

namespace zelk {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitSuccess = 0;

struct FatalError : std::exception {
  int status;
  std::string message;  // written verbatim to the standard error stream
  FatalError(int exit_status, std::string text) : status(exit_status), message(std::move(text)) {}
  const char* what() const noexcept override { return message.c_str(); }
};

// "* Allocation Error :\"<variable>\", function \"<function>\"\n". Some
// messages double the quotes around the function name; callers pass the
// function text exactly as it must appear between the outer quotes.
[[noreturn]] void allocation_failure(const char* variable, const char* function);

// Runs make() and turns an allocation failure into the named message.
template <class Make>
auto allocate_or_fail(const char* variable, const char* function, Make&& make) -> decltype(make()) {
  try {
    return make();
  } catch (const std::bad_alloc&) {
    allocation_failure(variable, function);
  }
}

// "* Error : <text>" ... the statistics, tree and file errors build their own
// text; this ends the run with it (status 1).
[[noreturn]] void fatal_error(std::string text);

// "* Warning : \"<text>\" \n" on `log` (a diagnostics stream); the run continues.
void print_warning(std::FILE* log, const char* text);

}  // namespace zelk
