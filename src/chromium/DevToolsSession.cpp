/*
 * Numbers each command, writes it to the browser process as compact JSON, and keeps its handler in
 * a table under that number until the answer arrives. Incoming messages take one of two paths:
 * those with an id go to the waiting handler, the others to OnEvent. The blocking calls are built
 * on the asynchronous one, so they share the same table and the same closing path.
 */
#include "chromium/DevToolsSession.h"

#include <QJsonDocument>
#include <memory>

#include "browser/MsgEvent.h"
#include "chromium/ChromiumProcess.h"
#include "core/WebBrowser.h"

namespace vistrel {

namespace {

const QString kClosedError = QStringLiteral("The browser has ended");

}  // namespace

TDevToolsSession::TDevToolsSession(TChromiumProcess& process) : process_(process) {
  process_.OnMessage = [this](const QByteArray& message) { Receive(message); };
  process_.OnClosed = [this] { Closed(); };
}

TDevToolsSession::~TDevToolsSession() {
  // Both callbacks capture this, so they must not outlive the session.
  process_.OnMessage = nullptr;
  process_.OnClosed = nullptr;
}

void TDevToolsSession::Send(const QString& method, const QJsonObject& params,
                            const QString& session, TAnswerHandler onAnswer) {
  const int id = nextId_++;
  QJsonObject command{{"id", id}, {"method", method}, {"params", params}};
  if (!session.isEmpty()) command.insert("sessionId", session);
  if (!open_ || !process_.Send(QJsonDocument(command).toJson(QJsonDocument::Compact))) {
    if (onAnswer) onAnswer({{}, kClosedError});
    return;
  }
  // Stored only once the send has succeeded, so a failed command is not answered again by
  // Closed().
  if (onAnswer) pending_.insert(id, std::move(onAnswer));
}

std::optional<TDevToolsSession::TAnswer> TDevToolsSession::Request(const QString& method,
                                                                   const QJsonObject& params,
                                                                   const QString& session,
                                                                   quint32 timeoutMs) {
  struct Wait {
    TMsgEvent done;
    TAnswer answer;
  };
  // Shared with the handler, which stays in pending_ after a timeout: a late answer then still
  // writes to live memory.
  auto wait = std::make_shared<Wait>();
  Send(method, params, session, [wait](const TAnswer& answer) {
    wait->answer = answer;
    wait->done.SetEvent();
  });
  if (wait->done.MsgWaitFor(timeoutMs) != wrSignaled) return std::nullopt;
  return wait->answer;
}

QJsonObject TDevToolsSession::Call(const QString& method, const QJsonObject& params,
                                   const QString& session, quint32 timeoutMs) {
  const std::optional<TAnswer> answer = Request(method, params, session, timeoutMs);
  if (!answer) throw BrowserError(method.toStdString() + " got no answer in time");
  if (!answer->Ok()) throw BrowserError(method.toStdString() + ": " + answer->Error.toStdString());
  return answer->Result;
}

void TDevToolsSession::Receive(const QByteArray& message) {
  const QJsonObject object = QJsonDocument::fromJson(message).object();
  if (object.contains(QLatin1String("id"))) {
    // Taken out before it runs, so it runs once. An id without a handler, as for a command sent
    // without onAnswer, yields an empty function and is dropped.
    const TAnswerHandler handler = pending_.take(object.value(QLatin1String("id")).toInt());
    if (!handler) return;
    const QJsonObject error = object.value(QLatin1String("error")).toObject();
    handler({object.value(QLatin1String("result")).toObject(),
             error.isEmpty() ? QString()
                             : error.value(QLatin1String("message")).toString(kClosedError)});
    return;
  }
  if (OnEvent && object.contains(QLatin1String("method")))
    OnEvent(object.value(QLatin1String("method")).toString(),
            object.value(QLatin1String("params")).toObject(),
            object.value(QLatin1String("sessionId")).toString());
}

void TDevToolsSession::Closed() {
  // Cleared before the handlers run: a command one of them sends fails at once instead of joining
  // a table nobody will answer.
  open_ = false;
  // Emptied first, so the loop walks a table that handlers cannot change.
  const QHash<int, TAnswerHandler> pending = std::exchange(pending_, {});
  for (const TAnswerHandler& handler : pending) handler({{}, kClosedError});
  if (OnClosed) OnClosed();
}

}  // namespace vistrel
