/*
 * Builds the caption's version text and the notice line.
 */
#include "app/Caption.h"

namespace vistrel {

TFileVersion ProgramVersion() {
  return {VISTREL_VERSION_MAJOR, VISTREL_VERSION_MINOR, VISTREL_VERSION_RELEASE,
          VISTREL_VERSION_BUILD};
}

QString VersionText(const TFileVersion& version) {
  QString text = QStringLiteral(" %1.%2").arg(version.Major).arg(version.Minor);
  if (version.Release != 0) text += QStringLiteral(".%1").arg(version.Release);
  return text + QStringLiteral(" (build %1)").arg(version.Build);
}

QString NoticeText(const QString& notice, int year) {
  QString text = notice;
  // The placeholder is matched as literal text, then the same pattern formats the year: 2024 gives
  // "24", 2005 gives "05".
  return text.replace(QLatin1String("%.2d"), QString::asprintf("%.2d", year - 2000));
}

}  // namespace vistrel
