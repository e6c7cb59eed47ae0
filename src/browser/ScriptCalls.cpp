#include "browser/ScriptCalls.h"

#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace vistrel {

void TScriptCalls::Run(QWebEnginePage& page, const QString& script, TDone done) {
  const quint64 id = ++lastId_;
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, this, [this, id] {
    if (OnTimeout) OnTimeout();
    Answer(id, {}, false);
  });
  calls_.emplace(id, TCall{std::move(done), timer});
  timer->start(static_cast<int>(timeoutMs_));
  page.runJavaScript(script, QWebEngineScript::ApplicationWorld,
                     [calls = QPointer<TScriptCalls>(this), id](const QVariant& value) {
                       if (calls) calls->Answer(id, value, true);
                     });
}

void TScriptCalls::FailAll() {
  while (!calls_.empty()) Answer(calls_.begin()->first, {}, false);
}

// Posted, so that no answer comes from inside the call that asked, and a handler that ends
// the page's owner returns into nothing of ours.
void TScriptCalls::Answer(quint64 id, const QVariant& value, bool ok) {
  const auto call = calls_.find(id);
  if (call == calls_.end()) return;  // answered already, by its time-out or FailAll
  call->second.timer->stop();
  call->second.timer->deleteLater();  // this may be its own time-out
  QMetaObject::invokeMethod(
      this, [done = std::move(call->second.done), value, ok] { done(value, ok); },
      Qt::QueuedConnection);
  calls_.erase(call);
}

}  // namespace vistrel
