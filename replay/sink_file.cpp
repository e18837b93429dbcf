#include "replay/sink_file.h"

namespace replay {

SinkFile::SinkFile(const std::string& path) : path_(path) {
  file_ = platform::cli::OutputFile::open(path, error_);
}

bool SinkFile::write(std::string_view bytes) {
  if (ok() && !file_->write(bytes)) write_failed_ = true;
  return ok();
}

void SinkFile::fail(const std::string& why) {
  if (error_.empty()) error_ = "cannot write " + path_ + ": " + why;
}

bool SinkFile::commit() {
  if (file_ && error_.empty()) error_ = file_->commit();
  file_.reset();  // uncommitted, the new file goes with it
  return error_.empty();
}

std::string FileSink::finish(bool none_shown) {
  if (none_shown) out_.fail("the run showed no screen");
  if (out_.ok()) complete();
  out_.commit();
  return out_.error();
}

}  // namespace replay
