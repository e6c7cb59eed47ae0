#pragma once

#include <QString>
#include <cstdio>

#include "dialogs/ErrorDisplay.h"

namespace vistrel {

// A run that nobody watches ("-start" with "Close on complete"): while one lives, what would
// wait in a message box is written to standard error instead, as "caption: text", and
// remembered, so that the program can end with a failure status rather than hang.
class TUnattendedRun {
 public:
  explicit TUnattendedRun(std::FILE* stream = stderr);
  ~TUnattendedRun();
  TUnattendedRun(const TUnattendedRun&) = delete;
  TUnattendedRun& operator=(const TUnattendedRun&) = delete;

  void Report(const QString& caption, const QString& text);
  bool Failed() const { return failed_; }

 private:
  std::FILE* stream_;
  bool failed_ = false;
  TExceptionHandler previous_;
};

}  // namespace vistrel
