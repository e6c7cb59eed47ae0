/*
 * Decides, from a snapshot of the input texts and the run state, which controls are enabled, and
 * prepares a few typed values for use. EnablingRule builds on DisabledStartReasons, so Start is
 * enabled exactly when the list of reasons is empty and the two cannot disagree.
 */
#include "app/ControlRules.h"

#include <QDir>
#include <algorithm>

#include "settings/WholeNumber.h"

namespace vistrel {

namespace {

// A value as a reason shows it: quoted, and cut short when it is long.
QString Quoted(const QString& value) {
  constexpr qsizetype kShown = 40;
  // A value of 41 characters shows its first 40 and three dots; one of 40 is shown whole.
  return QStringLiteral("'%1'").arg(
      value.size() > kShown ? value.first(kShown) + QStringLiteral("...") : value);
}

void CheckNotEmpty(QStringList& reasons, const char* key, const QString& value) {
  if (value.isEmpty()) reasons.append(QStringLiteral("%1 is empty").arg(QLatin1String(key)));
}

void CheckWholeNumber(QStringList& reasons, const char* key, const QString& value) {
  // The optional is tested, not the number in it, so 0 passes.
  if (TryStrToInt(value)) return;
  reasons.append(
      QStringLiteral("%1 %2 is not a whole number").arg(QLatin1String(key), Quoted(value)));
}

void CheckPercent(QStringList& reasons, const char* key, const QString& value) {
  const std::optional<int> percent = TryStrToInt(value);
  if (percent && *percent >= 1 && *percent <= 100) return;
  reasons.append(QStringLiteral("%1 %2 is not a whole number between 1 and 100")
                     .arg(QLatin1String(key), Quoted(value)));
}

}  // namespace

TControlStates EnablingRule(const TControlInputs& inputs) {
  if (inputs.Running) return {false, false, !inputs.BreakRequested, false};
  // Load depends on the single entry alone, so it can be enabled while Start is held back, even in
  // domains-file mode.
  return {true, DisabledStartReasons(inputs).isEmpty(), false, !inputs.Domain.isEmpty()};
}

QStringList DisabledStartReasons(const TControlInputs& in) {
  QStringList reasons;
  // Only the source in use is checked; the other edit may stay empty.
  if (in.DomainsFileMode) {
    CheckNotEmpty(reasons, "DomainsFile", in.DomainsFile);
  } else {
    CheckNotEmpty(reasons, "Domain", in.Domain);
  }
  CheckWholeNumber(reasons, "IEWidth", in.Width);
  CheckWholeNumber(reasons, "IEHeight", in.Height);
  CheckPercent(reasons, "ThumbSize", in.Percent);
  CheckWholeNumber(reasons, "ThumbMaxWidth", in.MaxWidth);
  CheckWholeNumber(reasons, "ThumbMaxHeight", in.MaxHeight);
  CheckWholeNumber(reasons, "LoadTimeout", in.LoadTimeout);
  CheckWholeNumber(reasons, "ThumnailDelay", in.Delay);
  CheckNotEmpty(reasons, "OutFolder", in.OutFolder);
  return reasons;
}

int ClampJpegQuality(int quality) { return std::clamp(quality, 1, 100); }

QString SingleLoadUrl(const QString& entry) {
  return entry.contains(QLatin1String("://")) ? entry : QLatin1String("http://") + entry;
}

QString FolderToPreselect(const QString& outFolder, const QString& programFolder) {
  // An empty folder stays empty; joined below, it would turn into the program folder. With
  // "/opt/p" as that folder, "a/../out" gives "/opt/p/out".
  if (outFolder.isEmpty() || QDir::isAbsolutePath(outFolder)) return outFolder;
  return QDir::cleanPath(programFolder + QLatin1Char('/') + outFolder);
}

}  // namespace vistrel
