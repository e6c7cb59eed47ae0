/*
 * Diverts error messages to a stream by replacing the exception handler for as long as the object
 * lives, and notes that one came.
 */
#include "app/UnattendedRun.h"

#include <QCoreApplication>

namespace vistrel {

TUnattendedRun::TUnattendedRun(std::FILE* stream) : stream_(stream) {
  previous_ = SetExceptionHandler([this](const QString& message) {
    Report(QCoreApplication::applicationName(), ErrorDisplayText(message));
  });
}

// Nested objects must end in reverse order, or a stale handler is put back.
TUnattendedRun::~TUnattendedRun() { SetExceptionHandler(previous_); }

void TUnattendedRun::Report(const QString& caption, const QString& text) {
  failed_ = true;
  std::fprintf(stream_, "%s: %s\n", qUtf8Printable(caption), qUtf8Printable(text));
  std::fflush(stream_);
}

}  // namespace vistrel
