/*
 * Converts outcomes to and from their names and cuts a result's long texts. Names are read back by
 * comparing them with what OutcomeName gives, so the spelling is kept in one place.
 */
#include "run/EntryResult.h"

namespace vistrel {

namespace {

// An outcome left out here would still have a name, but OutcomeNamed could not find it.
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

QString BoundedText(const QString& text) {
  if (text.size() <= kMaxResultTextLength) return text;
  const QString marker = QStringLiteral(u"\u2026 [cut from %1 characters]").arg(text.size());
  // The marker counts towards the limit: for 131072 characters it takes 30, which leaves 2018 of
  // the text.
  qsizetype kept = kMaxResultTextLength - marker.size();
  // A character outside the basic plane is kept whole or not at all.
  if (text.at(kept).isLowSurrogate()) --kept;
  return text.first(kept) + marker;
}

// Also bounds the title, redirects and header values; a header value that is not a string becomes
// empty.
TEntryResult BoundedResult(TEntryResult result) {
  for (QString* text : {&result.Entry, &result.Url, &result.FinalUrl, &result.Reason,
                        &result.Facts.Title})
    *text = BoundedText(*text);
  for (QString& address : result.Facts.Redirects) address = BoundedText(address);
  for (auto header = result.Facts.Headers.begin(); header != result.Facts.Headers.end(); ++header)
    *header = BoundedText(header->toString());
  return result;
}

std::optional<TEntryOutcome> OutcomeNamed(const QString& name) {
  for (const TEntryOutcome outcome : kOutcomes) {
    if (OutcomeName(outcome) == name) return outcome;
  }
  return std::nullopt;
}

}  // namespace vistrel
