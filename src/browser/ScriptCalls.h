#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <map>

class QTimer;
class QWebEnginePage;

namespace vistrel {

// Scripts run in a page's own world (the page's scripts cannot see or change ours), each
// answered exactly once and always later, from the event loop: with its value, or with ok
// false when the page does not answer within the time-out or the calls are failed. Nothing is
// answered once this object is gone.
class TScriptCalls final : public QObject {
 public:
  using TDone = std::function<void(const QVariant& value, bool ok)>;

  // How long a script may take; the page then counts as not responding.
  void SetTimeout(quint32 milliseconds) { timeoutMs_ = milliseconds; }
  quint32 Timeout() const { return timeoutMs_; }

  void Run(QWebEnginePage& page, const QString& script, TDone done);
  // Answers every call under way with ok false, for a page that was replaced or whose renderer
  // died (its answers would never come, or come empty).
  void FailAll();

  // Told when a script's time runs out, before the call is answered.
  std::function<void()> OnTimeout;

 private:
  struct TCall {
    TDone done;
    QTimer* timer;
  };
  void Answer(quint64 id, const QVariant& value, bool ok);

  std::map<quint64, TCall> calls_;
  quint64 lastId_ = 0;
  quint32 timeoutMs_ = 5000;
};

}  // namespace vistrel
