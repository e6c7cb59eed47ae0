#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

#include "browser/AddressRule.h"
#include "page/AsyncPage.h"
#include "chromium/ChromiumFacts.h"
#include "chromium/DevToolsSession.h"

namespace vistrel {

class TChromiumPageFactory;

// A page of a TChromiumPageFactory's browser: a target of its own, made at its first Navigate
// and made again after its renderer died or hung, and for each address loaded after another, so
// that every entry starts in a fresh browser context. Unless the factory allows internal
// addresses, each request of a page whose address is public is held until the address rule has
// let it go; one that leads to an internal address is failed, and so is the page ("internal
// address"). It talks to the browser only through commands whose answers come later, and hands
// its own answers out from the event loop.
//
// Scripts run in a world of their own and may return a promise, whose value is awaited.
class TChromiumAsyncPage final : public IAsyncPage {
 public:
  ~TChromiumAsyncPage() override;
  TChromiumAsyncPage(const TChromiumAsyncPage&) = delete;
  TChromiumAsyncPage& operator=(const TChromiumAsyncPage&) = delete;

  void Navigate(const TNavigateRequest& request) override;
  void Resize(QSize viewport) override;
  QSize Size() const override { return size_; }
  void SetScaleFactor(double factor) override;
  void ReadReadyState(TReadyStateHandler done) override;
  void Evaluate(const QString& script, TValueHandler done) override;
  void Draw(TDrawHandler done) override;
  qint64 NetworkQuietMs() const override;
  void StopLoading() override;
  QString Url() const override { return url_; }
  QString Failure() const override { return failure_; }
  bool BlankUntilCommitted() const override { return true; }
  TPageFacts Facts() const override;

  // How long a script may take before the page counts as not responding.
  void SetScriptTimeout(int milliseconds) { scriptTimeoutMs_ = milliseconds; }

 private:
  friend class TChromiumPageFactory;
  using TAnswer = TDevToolsSession::TAnswer;
  using TAnswerHandler = TDevToolsSession::TAnswerHandler;

  TChromiumAsyncPage(TChromiumPageFactory& factory, int id, int scriptTimeoutMs);

  // From the factory.
  int Id() const { return id_; }
  const QString& TargetId() const { return targetId_; }
  void Attached(const QString& target, const QString& session);
  void TargetFailed();
  void OnEvent(const QString& method, const QJsonObject& params);
  void RendererGone(const QString& reason);
  void DownloadStarted() { failure_ = QStringLiteral("download"); }
  void BrowserEnded();
  void Detach();

  bool Usable() const { return !sessionId_.isEmpty() && !gone_; }
  void OpenTarget();
  void DropTarget();
  void StartNavigation();
  void SetRequestHold(bool hold);
  void OnRequestPaused(const QJsonObject& params);
  void OnNavigateAnswer(int navigation, const TAnswer& answer);
  void EndCutShort();
  void LoadEventFired();
  void RequestEnded(const QString& requestId);
  void ForgetRequestsOfOtherDocuments(const QString& loaderId);
  void NotResponding();
  // Ends the load under way as failed, now or from the event loop.
  void FailNavigation(const QString& statusCode);
  void FailNavigationLater(const QString& statusCode);

  // Sends a command on the page's session; done gets its answer from the event loop.
  void Command(const QString& method, const QJsonObject& params, TAnswerHandler done = nullptr);
  // The execution context of the page's own world in the document shown, 0 when there is none.
  void InWorld(std::function<void(int context)> done);
  void EvaluateIn(int context, const QString& script, bool awaitPromise,
                  std::function<void(const QJsonValue& value, bool ok)> done);
  void Capture(int attempt, std::shared_ptr<TDrawHandler> done);
  void Later(std::function<void()> call);

  TChromiumPageFactory* factory_;
  const int id_;
  QObject context_;  // what the page hands to the event loop goes with it
  int scriptTimeoutMs_;
  QSize size_{1200, 800};
  double scaleFactor_ = 1;

  QString targetId_;
  QString sessionId_;
  bool creating_ = false;  // a target is being made
  bool starting_ = false;  // it is made and set up, and has not yet started to run
  bool gone_ = false;      // its renderer died or hung: the next Navigate makes a new target
  bool visited_ = false;   // it has loaded an address other than about:blank
  bool holding_ = false;   // its requests wait for the address rule or the stop
  bool stopped_ = false;   // StopLoading came since the last Navigate
  int world_ = 0;          // the page's own world in the document shown
  int document_ = 0;       // counts committed documents, so late worlds are told apart

  TNavigateRequest request_;
  std::optional<TAddressRule> rule_;
  QString url_;
  QString failure_;
  int navigation_ = 0;  // counts navigations, so late answers are told apart
  bool navigated_ = false;
  bool loading_ = false;
  bool committed_ = false;
  bool loaded_ = false;

  TChromiumFacts facts_;
  QHash<QString, QString> inFlight_;  // the page's requests under way -> their document's loader
  QElapsedTimer quietSince_;
};

}  // namespace vistrel
