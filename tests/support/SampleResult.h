#pragma once

#include <QString>

#include "run/EntryResult.h"

namespace vistrel {

// An entry's result with every common field filled, as a run of entry at line would give it.
inline TEntryResult SampleResult(int line, const QString& entry, TEntryOutcome outcome) {
  TEntryResult r;
  r.Line = line;
  r.Entry = entry;
  r.Url = "http://" + entry;
  r.FinalUrl = "https://" + entry + "/";
  r.Outcome = outcome;
  r.Reason = outcome == TEntryOutcome::Good ? "Completed." : "Failed: 404";
  r.HttpStatus = outcome == TEntryOutcome::Good ? 0 : 404;
  r.File = "/out/" + OutcomeName(outcome) + "/x.jpg";
  r.LoadMs = 2900;
  r.CaptureMs = 41;
  r.TotalMs = 2941;
  r.Attempt = 1;
  r.Timestamp = "2026-12-15T10:00:00.000+01:00";
  r.Lanes = outcome == TEntryOutcome::Skipped ? 0 : line;
  return r;
}

}  // namespace vistrel
