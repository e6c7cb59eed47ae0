#include "browser/PageScripts.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vistrel {

namespace {

QString JsonArgument(const QJsonArray& value) {
  return QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact));
}

}  // namespace

QString PathScript(const QString& chain, const QString& body) {
  QJsonArray names;
  for (const QString& name : chain.split('.')) names.append(name);
  return QStringLiteral(
             "(function (names) { var o = window;"
             " for (var i = 0; i + 1 < names.length; ++i) {"
             "   if (o === null || o === undefined) return null; o = o[names[i]]; }"
             " if (o === null || o === undefined) return null;"
             " var k = names[names.length - 1]; %1 })(%2)")
      .arg(body, JsonArgument(names));
}

QString ReadValueScript(const QString& chain) {
  return PathScript(chain, QStringLiteral("return o[k];"));
}

QString WriteValueScript(const QString& chain, const QString& value) {
  return PathScript(chain, QStringLiteral("o[k] = %1[0]; return true;").arg(JsonArgument({value})));
}

int ReadyStateNumber(const QString& state) {
  if (state == QLatin1String("complete")) return 4;
  if (state == QLatin1String("interactive")) return 3;
  return 1;  // "loading"
}

}  // namespace vistrel
