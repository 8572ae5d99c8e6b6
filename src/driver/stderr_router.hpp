// Per-unit standard-error text for the parallel search. The stages write
// their warnings straight to stderr; when several strands are searched at
// once, their texts must still come out in the serial order. While a
// StderrRouter lives, the process's `stderr` is a stream that looks at the
// calling thread: a thread bound to a UnitLog (BindUnitLog) keeps its text in
// that log, to be written by the driver in unit order, and its progress dots
// (the display writes them as single '.' characters) go straight to the
// real standard error, counted in the log, so that the dots keep moving as
// the work advances. Any other thread writes straight through.
//
// glibc lets a program assign `stderr`; the router does it only while no
// other thread runs (before the workers start, after they have joined).
#pragma once

#include <cstdio>
#include <string>

namespace zelk {

struct UnitLog {
  std::string text;  // everything the unit wrote except its dots, in order
  int dots = 0;      // dots written straight through
};

class StderrRouter {
 public:
  StderrRouter();   // replaces stderr with the routing stream
  ~StderrRouter();  // restores it
  StderrRouter(const StderrRouter&) = delete;
  StderrRouter& operator=(const StderrRouter&) = delete;

  // The standard error stream as it was before; write unit texts here.
  std::FILE* real() const { return real_; }

 private:
  std::FILE* real_ = nullptr;
  std::FILE* routed_ = nullptr;
};

// Binds the calling thread's stderr writes to `log` for the scope.
class BindUnitLog {
 public:
  explicit BindUnitLog(UnitLog& log);
  ~BindUnitLog();
  BindUnitLog(const BindUnitLog&) = delete;
  BindUnitLog& operator=(const BindUnitLog&) = delete;

 private:
  UnitLog* previous_;
};

}  // namespace zelk
