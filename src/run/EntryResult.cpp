#include "run/EntryResult.h"

namespace vistrel {

namespace {

constexpr TEntryOutcome kOutcomes[] = {TEntryOutcome::Good, TEntryOutcome::Failed,
                                       TEntryOutcome::Skipped, TEntryOutcome::Stopped};

}  // namespace

QString OutcomeName(TEntryOutcome outcome) {
  switch (outcome) {
    case TEntryOutcome::Good:
      return QStringLiteral("Good");
    case TEntryOutcome::Failed:
      return QStringLiteral("Failed");
    case TEntryOutcome::Skipped:
      return QStringLiteral("Skipped");
    case TEntryOutcome::Stopped:
      break;
  }
  return QStringLiteral("Stopped");
}

std::optional<TEntryOutcome> OutcomeNamed(const QString& name) {
  for (const TEntryOutcome outcome : kOutcomes) {
    if (OutcomeName(outcome) == name) return outcome;
  }
  return std::nullopt;
}

}  // namespace vistrel
