#pragma once

#include <QString>
#include <optional>

#include "page/PageFacts.h"

namespace vistrel {

// How an entry of a run ended. Stopped: Stop came during its capture, so it was counted but
// nothing was written.
enum class TEntryOutcome { Good, Failed, Skipped, Stopped };

QString OutcomeName(TEntryOutcome outcome);  // "Good", "Failed", "Skipped", "Stopped"
std::optional<TEntryOutcome> OutcomeNamed(const QString& name);

// What a run learnt about one entry.
struct TEntryResult {
  int Line = 0;      // 1-based line of the list
  QString Entry;     // as the list holds it
  QString Url;       // what was loaded
  QString FinalUrl;  // where the page ended up after redirects
  TEntryOutcome Outcome = TEntryOutcome::Good;
  QString
      Reason;  // the loader's text ("Completed.", "Failed: 404", "Timeout."), or the page's failure
  int HttpStatus = 0;  // 0 when unknown
  QString File;        // the thumbnail written or found, empty when none
  qint64 LoadMs = 0;
  qint64 CaptureMs = 0;
  qint64 TotalMs = 0;
  int Attempt = 0;    // loads it took; 0 when skipped
  QString Timestamp;  // when it ended, ISO 8601 with the offset from UTC
  bool Carried = false;  // taken over from an earlier run into the same folder, not loaded now
  int Lanes = 0;      // pages that were loading side by side when it started; 0 when not loaded
  // What was done about its consent banner: "none", "rejected", "hidden", "failed"; empty when
  // nothing was tried.
  QString Consent;
  TPageFacts Facts;   // what the engine learnt about the page; empty when not loaded
  QString PerceptualHash;  // the capture's difference hash, 16 hex digits; empty when none
  QString Capture;    // the uncropped picture kept beside the thumbnail, empty when none

  friend bool operator==(const TEntryResult&, const TEntryResult&) = default;
};

// The most characters an entry, URL or reason keeps in results, so that a page (an address grown
// by history.pushState, an endless reason) cannot make a row too long for spreadsheets and CSV
// readers.
inline constexpr qsizetype kMaxResultTextLength = 2048;

// text, or when it is longer than kMaxResultTextLength its start followed by a marker telling how
// long it was ("… [cut from 131072 characters]"), kMaxResultTextLength characters in all.
QString BoundedText(const QString& text);

// result with its entry, URLs and reason bounded.
TEntryResult BoundedResult(TEntryResult result);

}  // namespace vistrel
