#pragma once

#include <QString>

namespace vistrel {

// How the wait for a page ended.
enum class TLoadResult { Completed, Timeout, Abandoned, WaitError, NavigateError };

struct TLoadOutcome {
  TLoadResult Result = TLoadResult::Completed;
  // With NavigateError: the HTTP status, a negative network code, or the engine's reason.
  QString StatusCode;

  bool Ok() const { return Result == TLoadResult::Completed; }
};

// The steps a load reports as it goes.
enum class TLoadStepKind {
  Loading,     // the load of Url begins
  Finished,    // the wait for the page ended with Outcome
  Delaying,    // the extra delay of DelaySeconds begins
  DelayEnded,  // the extra delay is over
};

struct TLoadStep {
  TLoadStepKind Kind = TLoadStepKind::Loading;
  QString Url;
  TLoadOutcome Outcome;
  quint32 DelaySeconds = 0;
};

// "Completed.", "Timeout.", "Avandoned.", "Error." or "Failed: " and the status code.
QString OutcomeText(const TLoadOutcome& outcome);

// The outcome's text with, for a network failure, the engine's name of it:
// "Failed: -102 ERR_CONNECTION_REFUSED". An unknown code stays a number.
QString OutcomeReason(const TLoadOutcome& outcome);

// The engine's name of a network error code (-105 is "ERR_NAME_NOT_RESOLVED"), empty when it is
// none of the common ones.
QString NetErrorName(int code);

// The engines' code for a URL they cannot load.
inline constexpr int kNetInvalidUrl = -300;

// The code of one of those names ("ERR_NAME_NOT_RESOLVED" is -105), 0 when it is none of them.
int NetErrorCodeOf(const QString& name);

// What the status bar shows for a step: "Loading...", the outcome's text, "Delay 2 sec...", and
// "Completed." once the delay is over.
QString LoadStepText(const TLoadStep& step);

// Whether a status bar showing step is repainted at once: for every step but the end of the
// delay, whose text is the one already shown before the delay.
inline bool RepaintsAtOnce(const TLoadStep& step) { return step.Kind != TLoadStepKind::DelayEnded; }

// The HTTP status in a navigation error, or 0 when it names a network failure or none.
int HttpStatusOf(const TLoadOutcome& outcome);

}  // namespace vistrel
