// An output file written all at once at the end of a run (the results of
// -o, or the dot plot picture). For a regular file, or one that does not
// exist yet, the text goes to a temporary file NAME.zelk-XXXXXX in the same
// folder, which
// commit() renames over the file once everything is written and flushed, so
// that a failed or interrupted run never leaves a half-written file nor
// destroys an existing one; SIGTERM, SIGINT and SIGHUP remove the temporary
// (driver/signal_cleanup.hpp). The name may be a symbolic link: the link
// stays, and its final target gets the text (the temporary goes to the
// target's folder). A file with several hard links keeps them: the finished
// temporary is copied into the file instead of renamed over it, after the
// room for it has been reserved, so a full disk is found before the file is
// touched. Anything else (a FIFO, a terminal, /dev/stdout) is written
// directly.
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
  // Flushes and closes the stream, keeping the temporary file for commit.
  // Returns false on a write error (the temporary file is then removed).
  // Finishing every file of a run before committing any means that a write
  // error in one leaves all targets as they were.
  bool finish();
  // Finishes if needed, then puts the temporary file in place of the target.
  // Returns false on a write error (the target is then left as it was).
  bool commit();

 private:
  void discard_temporary();

  std::FILE* stream_ = stdout;
  std::string target_;  // the file that receives the text (links followed)
  std::string temporary_;
  int cleanup_slot_ = -1;
  bool copy_into_target_ = false;  // the target has several hard links
  bool finished_ = false;
  bool ok_ = true;  // no write error so far
};

}  // namespace zelk
