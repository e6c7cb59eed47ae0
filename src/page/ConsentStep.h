#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

#include "page/AsyncPage.h"
#include "page/ConsentScripts.h"

namespace vistrel {

// What was done about a page's consent banner. NotLooked: nothing was tried (Keep, or the page
// did not load).
enum class TConsentOutcome { NotLooked, None, Rejected, Hidden, Failed };

// "" for NotLooked, else "none", "rejected", "hidden", "failed".
QString ConsentOutcomeName(TConsentOutcome outcome);

// Deals with the consent banner of a page that has loaded: the rules engine looks for a known
// platform and, asked to reject, declines it; a banner it cannot decline, or no rule knows, is
// hidden with its backdrop by our own fallback. Driven by the page's answers and a short poll;
// it takes at most the time it is given.
class TConsentStep : public QObject {
 public:
  using TDoneHandler = std::function<void(TConsentOutcome outcome)>;

  explicit TConsentStep(IAsyncPage& page);

  // Starts on the page as it stands; done is called once, later, from the event loop.
  void Start(TConsentMode mode, qint64 budgetMs, TDoneHandler done);
  // Drops the step under way; its done is never called.
  void Abandon();

 private:
  template <typename Handler>
  auto Guard(Handler handler);
  void Poll();
  void ReadState(const QVariant& json);
  // Our fallback; found: the rules engine saw a banner that it did not decline.
  void Fallback(bool found);
  void Finish(TConsentOutcome outcome);

  IAsyncPage& page_;
  TConsentMode mode_ = TConsentMode::Keep;
  qint64 budgetMs_ = 0;
  TDoneHandler done_;
  quint64 generation_ = 0;
  QTimer timer_;
  QElapsedTimer clock_;
  bool popupFound_ = false;
};

}  // namespace vistrel
