// The result stream. Results are written only at the end of a run; for a
// regular -o file (or one that does not exist yet) they go to a temporary
// file in the same folder, renamed over the target once everything is
// written and flushed, so that a failed or killed run never leaves a
// half-written file nor destroys an existing one. Anything else (a FIFO,
// /dev/stdout) is written directly.
#pragma once

#include <cstdio>
#include <string>

namespace zelk {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // removes the temporary file of a run that did not commit

  // Opens `name` (empty: the standard output). Returns false when the file
  // cannot be created.
  bool open(const std::string& name);
  std::FILE* stream() const { return stream_; }
  // Flushes and closes; renames the temporary file over the target. Returns
  // false on a write error (the target is then left as it was).
  bool commit();

 private:
  std::FILE* stream_ = stdout;
  std::string target_;
  std::string temporary_;
};

}  // namespace zelk
