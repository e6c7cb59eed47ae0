#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <QVariant>

namespace vistrel {

// The scripts a browser runs in the page to reach page values by name; shared by the engines.

// A script that walks chain ("document.body.scrollHeight") from window, then runs body with
// the object holding the last name as o and that name as k. Names are passed as data. The
// script's value is null when a name on the way is missing.
QString PathScript(const QString& chain, const QString& body);

// Reads the value at chain.
QString ReadValueScript(const QString& chain);
// Sets the value at chain to value; the script's value is true when it was set.
QString WriteValueScript(const QString& chain, const QString& value);

// 1 loading, 3 interactive, 4 complete, from document.readyState.
int ReadyStateNumber(const QString& state);

// Runs script as a page's own script would, its value the last statement's; GuardedAnswer
// takes that value from the answer, false when the script threw.
QString GuardedScript(const QString& script);
bool GuardedAnswer(const QVariant& answer, QVariant& value);

// The document a script reached: whether it is still the one from before the latest
// navigation, and its own ready state.
struct TDocumentState {
  bool stale = true;
  int readyState = 0;
};
// The answer of a script giving [stale, document.readyState]; a stale document when it is none.
TDocumentState DocumentStateFrom(const QVariant& answer);
// The ready state a browser reports while its latest navigation is loading or not: "loading"
// until the new document is there, never complete before the navigation has finished.
int ReportedReadyState(bool loading, TDocumentState document);

// Sets window.__vistrelFrame to token two animation frames after the page's layout has
// viewport's size; FrameCheckScript's value is true once it has.
QString FrameWaitScript(int token, QSize viewport);
QString FrameCheckScript(int token);

// For drawing viewport in parts: hides the scroll bars, keeps the document at least
// viewport's size; the value is where the page was scrolled to. PartsEndScript undoes it.
QString PartsBeginScript(QSize viewport);
QString PartsEndScript();
// Scrolls at once (no smooth scrolling); the value is where the page got to.
QString ScrollScript(QPoint position);
// A point from an answer [x, y]; the origin when it is none.
QPoint PointFrom(const QVariant& answer);

}  // namespace vistrel
