#pragma once

#include <QCoreApplication>
#include <exception>
#include <optional>

#include "run/Runner.h"

namespace vistrel::testing {

// Runs options on pages from begin to end, handling the events meanwhile; the error that ended
// the run, or none. A list that cannot be read raises, as Run does.
inline std::exception_ptr RunToEnd(TRunner& runner, const TRunOptions& options,
                                   IPageFactory& pages) {
  runner.Begin();
  std::optional<std::exception_ptr> ended;
  try {
    runner.Run(options, pages, [&ended](std::exception_ptr error) { ended = error; });
  } catch (...) {
    runner.End();
    throw;
  }
  while (!ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  runner.End();
  return *ended;
}

}  // namespace vistrel::testing
