/*
 * Parses typed text into a QUrl, first turning backslashes into slashes when it starts with a
 * listed scheme.
 */
#include "browser/TypedUrl.h"

#include <QRegularExpression>

namespace vistrel {

namespace {

bool HasSpecialScheme(const QString& text) {
  for (const char* scheme : {"http://", "https://", "ws://", "wss://", "ftp://"})
    if (text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) return true;
  return false;
}

}  // namespace

QUrl TypedUrl(const QString& text) {
  if (!HasSpecialScheme(text)) return QUrl(text, QUrl::TolerantMode);
  QString fixed = text;
  const qsizetype end = fixed.indexOf(QRegularExpression(QStringLiteral("[?#]")));
  for (qsizetype i = 0; i < (end < 0 ? fixed.size() : end); ++i)
    if (fixed[i] == '\\') fixed[i] = '/';
  return QUrl(fixed, QUrl::TolerantMode);
}

}  // namespace vistrel
