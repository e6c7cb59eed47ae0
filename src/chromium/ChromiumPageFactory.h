#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <memory>

#include "browser/AddressRule.h"
#include "page/AsyncPage.h"
#include "chromium/RendererMemoryWatch.h"

namespace vistrel {

class TChromiumAsyncPage;
class TChromiumProcess;
class TDevToolsSession;

// The pages of a run on the system's Chromium: one browser process of its own (private temporary
// profile, its own process group) whose pages each have a target of their own, so they load at
// the same time. Each target is made in a browser context of its own, which goes with it, so
// nothing one page stores reaches another. The browser's events reach each page by its session. A
// browser that ends fails every page; the next page or navigation starts a new one. Everything ends
// with the factory, which pages may outlive (they then fail), but which is not destroyed from a
// page's callback.
class TChromiumPageFactory final : public IPageFactory {
 public:
  // Starts the browser; raises BrowserError when Chromium is missing or does not start. Host
  // names are resolved by resolver to tell where a page may lead.
  explicit TChromiumPageFactory(THostResolver resolver = SystemResolver());
  ~TChromiumPageFactory() override;
  TChromiumPageFactory(const TChromiumPageFactory&) = delete;
  TChromiumPageFactory& operator=(const TChromiumPageFactory&) = delete;

  std::unique_ptr<IAsyncPage> NewPage() override;
  void SetPageMemoryLimit(int megabytes) override { memoryWatch_.SetLimit(megabytes); }
  void AllowInternalAddresses(bool allow) override { allowInternal_ = allow; }
  // Each page's browser context goes through it; a page answers its login itself.
  void SetProxy(const QUrl& url) override { proxy_ = url; }

  // How long a script may take before its page counts as not responding, for pages made after.
  void SetScriptTimeout(int milliseconds) { scriptTimeoutMs_ = milliseconds; }
  // The process id of the browser, 0 when none runs.
  qint64 BrowserPid() const;

 private:
  friend class TChromiumAsyncPage;

  // What pages ask of their browser.
  // Starts a new browser when the last one has ended; false when none starts.
  bool EnsureBrowser();
  bool BrowserOpen() const;
  TDevToolsSession& Session() { return *session_; }
  const QString& DefaultUserAgent() const { return defaultUserAgent_; }
  bool AllowsInternal() const { return allowInternal_; }
  const THostResolver& Resolver() const { return resolver_; }
  const QUrl& Proxy() const { return proxy_; }
  bool ProxyAsksLogin() const { return !proxy_.userName().isEmpty(); }
  // The browser's product and version ("HeadlessChrome/120.0.6099.224").
  const QString& BrowserVersion() const { return browserVersion_; }
  // Creates a target for page in a browser context of its own; page.Attached or
  // page.TargetFailed follows.
  void OpenTarget(TChromiumAsyncPage& page);
  // Closes page's target and its context, whose events no longer reach it.
  void CloseTarget(TChromiumAsyncPage& page);
  void Forget(TChromiumAsyncPage& page);

  void StartBrowser();
  void StopBrowser();
  void OnEvent(const QString& method, const QJsonObject& params, const QString& session);
  void OnAttached(const QJsonObject& params);
  void CreateTarget(int pageId, const QString& context);
  void OnTargetCreated(int pageId, const QString& target);
  void DisposeContext(int pageId);
  void Attach(int pageId, const QString& target, const QString& session);
  void CloseUnclaimedPages();
  void OnBrowserClosed();
  TChromiumAsyncPage* PageOfTarget(const QString& target) const;

  std::unique_ptr<TChromiumProcess> process_;
  std::unique_ptr<TDevToolsSession> session_;
  bool ended_ = false;  // the browser's pipe has closed
  QString defaultUserAgent_;
  QString browserVersion_;
  int scriptTimeoutMs_ = 5000;
  bool allowInternal_ = false;
  QUrl proxy_;
  THostResolver resolver_;
  TRendererMemoryWatch memoryWatch_;

  int nextPageId_ = 1;
  QHash<int, TChromiumAsyncPage*> pages_;  // by id, so late answers find only live pages
  QHash<QString, int> bySession_;
  QHash<QString, int> byTarget_;
  QSet<QString> startupTargets_;       // the pages the browser started with
  int creating_ = 0;                   // targets asked for and not yet answered
  QHash<QString, int> awaiting_;       // created target -> page, until it attaches
  QHash<QString, QString> unclaimed_;  // attached page target -> session, until claimed
  QHash<int, QString> contexts_;       // page -> the browser context of its target
};

}  // namespace vistrel
