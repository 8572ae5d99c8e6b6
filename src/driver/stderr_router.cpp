#include "driver/stderr_router.hpp"

#include <stdio.h>
#include <sys/types.h>

#include "core/fatal.hpp"

namespace zelk {
namespace {

thread_local UnitLog* t_log = nullptr;

// The routing stream is unbuffered, so every write reaches this function at
// once, in the writing thread, under the stream's lock.
ssize_t route_write(void* cookie, const char* data, std::size_t size) {
  auto* real = static_cast<std::FILE*>(cookie);
  UnitLog* log = t_log;
  const bool dot = size == 1 && data[0] == '.';
  if (log == nullptr || dot) {
    std::fwrite(data, 1, size, real);
    if (log != nullptr) ++log->dots;
  } else {
    log->text.append(data, size);
  }
  return static_cast<ssize_t>(size);
}

}  // namespace

StderrRouter::StderrRouter() : real_(stderr) {
  cookie_io_functions_t io{};
  io.write = route_write;
  routed_ = fopencookie(real_, "w", io);
  if (routed_ == nullptr) allocation_failure("stderr", "StderrRouter()");
  std::setvbuf(routed_, nullptr, _IONBF, 0);
  stderr = routed_;
}

StderrRouter::~StderrRouter() {
  stderr = real_;
  std::fclose(routed_);
}

BindUnitLog::BindUnitLog(UnitLog& log) : previous_(t_log) { t_log = &log; }

BindUnitLog::~BindUnitLog() { t_log = previous_; }

}  // namespace zelk
