/*
 * Builds the JavaScript run in a page and turns the answers back into C++ values. Reads and writes
 * of page values share PathScript, and outside text enters a script as JSON. Several builders have
 * a matching reader: GuardedAnswer unpacks what GuardedScript yields, and PointFrom takes the pair
 * that ScrollScript and PartsBeginScript end with.
 */
#include "browser/PageScripts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace vistrel {

namespace {

// The top level of a QJsonDocument is an array or an object, so a single string goes in as a
// one-element array and the script takes it out with [0].
QString JsonArgument(const QJsonArray& value) {
  return QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact));
}

}  // namespace

QString PathScript(const QString& chain, const QString& body) {
  QJsonArray names;
  for (const QString& name : chain.split('.')) names.append(name);
  // For "document.body.scroll" the loop stops one name early, leaving document.body in o and
  // "scroll" in k. The two-argument arg fills both places in one pass, so a "%2" inside a written
  // value stays as it is.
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

QString GuardedScript(const QString& script) {
  // Indirect eval: the script runs in the global scope, as it would on its own.
  return QStringLiteral(
             "(function (s) { try { return [true, (0, eval)(s)]; }"
             " catch (e) { return [false]; } })(%1[0])")
      .arg(JsonArgument({script}));
}

// Leaves value untouched on false; an answer that is no list reads as false too.
bool GuardedAnswer(const QVariant& answer, QVariant& value) {
  const QVariantList values = answer.toList();
  if (!values.value(0).toBool()) return false;
  value = values.value(1);
  return true;
}

TDocumentState DocumentStateFrom(const QVariant& answer) {
  const QVariantList values = answer.toList();
  if (values.size() != 2) return {};
  return {values[0].toBool(), ReadyStateNumber(values[1].toString())};
}

// While loading, a new document already at 4 is held at 3 and a stale one gives 1. Once loading is
// over, a stale document gives 4, so a poll for completion does not hang on it.
int ReportedReadyState(bool loading, TDocumentState document) {
  if (!loading) return document.stale ? 4 : document.readyState;
  return document.stale ? 1 : std::min(document.readyState, 3);
}

// The mark starts at 0, so token must be another number or the check would hold at once. The outer
// callback repeats each frame until the window's inner size equals viewport.
QString FrameWaitScript(int token, QSize viewport) {
  return QStringLiteral(
             "window.__vistrelFrame = 0; (function wait() {"
             " requestAnimationFrame(function () {"
             " if (innerWidth !== %2 || innerHeight !== %3) { wait(); return; }"
             " requestAnimationFrame(function () {"
             " requestAnimationFrame(function () { window.__vistrelFrame = %1; });"
             " }); }); })(); 0")
      .arg(token)
      .arg(viewport.width())
      .arg(viewport.height());
}

QString FrameCheckScript(int token) {
  return QStringLiteral("window.__vistrelFrame === %1").arg(token);
}

// PartsEndScript finds the style again by its id. The position is read after the style is
// attached, and rounded because scroll offsets can be fractional.
QString PartsBeginScript(QSize viewport) {
  return QStringLiteral(
             "var s = document.createElement('style');"
             " s.id = '__vistrelParts';"
             " s.textContent = '::-webkit-scrollbar { display: none !important; }"
             " html { min-width: %1px !important; min-height: %2px !important; }';"
             " document.documentElement.appendChild(s);"
             " [Math.round(scrollX), Math.round(scrollY)]")
      .arg(viewport.width())
      .arg(viewport.height());
}

QString PartsEndScript() {
  return QStringLiteral("var s = document.getElementById('__vistrelParts'); if (s) s.remove(); 0");
}

// The browser clamps the target: on a page 1500 high in a window 1000 high, asking for top 800
// answers 500.
QString ScrollScript(QPoint position) {
  return QStringLiteral(
             "window.scrollTo({left: %1, top: %2, behavior: 'instant'});"
             " [Math.round(scrollX), Math.round(scrollY)]")
      .arg(position.x())
      .arg(position.y());
}

QPoint PointFrom(const QVariant& answer) {
  const QVariantList values = answer.toList();
  return {values.value(0).toInt(), values.value(1).toInt()};
}

}  // namespace vistrel
