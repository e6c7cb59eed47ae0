#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

namespace vistrel {

class TChromiumProcess;

// The DevTools protocol over a Chromium process: commands matched to their answers by id,
// events handed to one handler. Sessions of attached targets (flat mode) are named by their
// session id; an empty id is the browser itself.
class TDevToolsSession {
 public:
  // The answer to a command: its result, or the protocol's error message.
  struct TAnswer {
    QJsonObject Result;
    QString Error;
    bool Ok() const { return Error.isEmpty(); }
  };
  using TAnswerHandler = std::function<void(const TAnswer& answer)>;
  using TEventHandler =
      std::function<void(const QString& method, const QJsonObject& params, const QString& session)>;

  explicit TDevToolsSession(TChromiumProcess& process);
  ~TDevToolsSession();
  TDevToolsSession(const TDevToolsSession&) = delete;
  TDevToolsSession& operator=(const TDevToolsSession&) = delete;

  // Sends a command and returns at once; onAnswer, if any, gets its answer later. Commands on a
  // closed pipe are answered at once with an error.
  void Send(const QString& method, const QJsonObject& params = {}, const QString& session = {},
            TAnswerHandler onAnswer = nullptr);

  // Sends a command and waits for its answer while the event loop keeps running; none when it
  // did not come within timeoutMs.
  std::optional<TAnswer> Request(const QString& method, const QJsonObject& params,
                                 const QString& session, quint32 timeoutMs);

  // Sends a command and waits for its answer while the event loop keeps running. Raises
  // BrowserError for an error answer, a closed pipe, or no answer within timeoutMs.
  QJsonObject Call(const QString& method, const QJsonObject& params = {},
                   const QString& session = {}, quint32 timeoutMs = 10000);

  bool Open() const { return open_; }

  TEventHandler OnEvent;
  // The pipe closed: every pending command has been answered with an error.
  std::function<void()> OnClosed;

 private:
  void Receive(const QByteArray& message);
  void Closed();

  TChromiumProcess& process_;
  int nextId_ = 1;
  bool open_ = true;
  QHash<int, TAnswerHandler> pending_;
};

}  // namespace vistrel
