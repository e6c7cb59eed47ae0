#include "app/ControlRules.h"

#include <QDir>
#include <algorithm>
#include <initializer_list>

#include "settings/WholeNumber.h"

namespace vistrel {

namespace {

bool AllWholeNumbers(std::initializer_list<const QString*> texts) {
  return std::all_of(texts.begin(), texts.end(),
                     [](const QString* text) { return TryStrToInt(*text).has_value(); });
}

bool StartAllowed(const TControlInputs& in) {
  const QString& source = in.DomainsFileMode ? in.DomainsFile : in.Domain;
  if (source.isEmpty()) return false;
  const std::optional<int> percent = TryStrToInt(in.Percent);
  return AllWholeNumbers(
             {&in.Width, &in.Height, &in.MaxWidth, &in.MaxHeight, &in.LoadTimeout, &in.Delay}) &&
         percent && *percent >= 1 && *percent <= 100 && !in.OutFolder.isEmpty();
}

}  // namespace

TControlStates EnablingRule(const TControlInputs& inputs) {
  if (inputs.Running) return {false, false, !inputs.BreakRequested, false};
  return {true, StartAllowed(inputs), false, !inputs.Domain.isEmpty()};
}

int ClampJpegQuality(int quality) { return std::clamp(quality, 1, 100); }

QString SingleLoadUrl(const QString& entry) {
  return entry.contains(QLatin1String("://")) ? entry : QLatin1String("http://") + entry;
}

QString FolderToPreselect(const QString& outFolder, const QString& programFolder) {
  if (outFolder.isEmpty() || QDir::isAbsolutePath(outFolder)) return outFolder;
  return QDir::cleanPath(programFolder + QLatin1Char('/') + outFolder);
}

}  // namespace vistrel
