#include "browser/LoadStep.h"

namespace vistrel {

QString OutcomeText(const TLoadOutcome& outcome) {
  switch (outcome.Result) {
    case TLoadResult::Completed:
      return QStringLiteral("Completed.");
    case TLoadResult::Timeout:
      return QStringLiteral("Timeout.");
    case TLoadResult::Abandoned:
      return QStringLiteral("Avandoned.");
    case TLoadResult::WaitError:
      return QStringLiteral("Error.");
    case TLoadResult::NavigateError:
      break;
  }
  return QStringLiteral("Failed: ") + outcome.StatusCode;
}

QString LoadStepText(const TLoadStep& step) {
  switch (step.Kind) {
    case TLoadStepKind::Loading:
      return QStringLiteral("Loading...");
    case TLoadStepKind::Finished:
      return OutcomeText(step.Outcome);
    case TLoadStepKind::Delaying:
      return QStringLiteral("Delay %1 sec...").arg(step.DelaySeconds);
    case TLoadStepKind::DelayEnded:
      break;
  }
  return QStringLiteral("Completed.");
}

int HttpStatusOf(const TLoadOutcome& outcome) {
  if (outcome.Result != TLoadResult::NavigateError) return 0;
  bool number = false;
  const int status = outcome.StatusCode.toInt(&number);
  return number && status >= 100 && status <= 999 ? status : 0;
}

}  // namespace vistrel
