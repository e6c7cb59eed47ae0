/*
 * Runs one browser process for many pages and carries the events of its DevTools connection to the
 * page they concern. OpenTarget makes a browser context, CreateTarget a target in it, and Attach
 * joins target, session and page once both the answer and the attach event are in. These two may
 * come in either order, so awaiting_ keeps targets whose event is due and unclaimed_ attached ones
 * whose answer is due. Callbacks hold page ids, not pointers, since a page may be forgotten before
 * its answer comes.
 */
#include "chromium/ChromiumPageFactory.h"

#include <QJsonArray>

#include "chromium/ChromiumAsyncPage.h"
#include "chromium/ChromiumProcess.h"
#include "chromium/ChromiumProtocol.h"
#include "chromium/DevToolsSession.h"
#include "core/WebBrowser.h"

namespace vistrel {

// The memory watch gets a function rather than a number because the process id changes with each
// restart.
TChromiumPageFactory::TChromiumPageFactory(THostResolver resolver)
    : resolver_(std::move(resolver)), memoryWatch_([this] { return BrowserPid(); }) {
  StartBrowser();
}

// The pages belong to whoever asked for them and may outlive the factory, so each is detached
// before the browser goes.
TChromiumPageFactory::~TChromiumPageFactory() {
  for (TChromiumAsyncPage* page : std::as_const(pages_)) page->Detach();
  pages_.clear();
  StopBrowser();
}

// A page is returned even if the browser could not be started. pages_ keeps a plain pointer to it
// until Forget removes it.
std::unique_ptr<IAsyncPage> TChromiumPageFactory::NewPage() {
  EnsureBrowser();
  const int id = nextPageId_++;
  std::unique_ptr<TChromiumAsyncPage> page(new TChromiumAsyncPage(*this, id, scriptTimeoutMs_));
  pages_.insert(id, page.get());
  return page;
}

qint64 TChromiumPageFactory::BrowserPid() const { return process_ ? process_->Pid() : 0; }

bool TChromiumPageFactory::BrowserOpen() const { return session_ && !ended_ && session_->Open(); }

bool TChromiumPageFactory::EnsureBrowser() {
  if (BrowserOpen()) return true;
  StopBrowser();
  try {
    StartBrowser();
    return true;
  } catch (const BrowserError&) {
    StopBrowser();
    return false;
  }
}

// The set-up is sent at once: the browser answers its commands in order, so it is done before
// the first page's target is made.
void TChromiumPageFactory::StartBrowser() {
  process_ = std::make_unique<TChromiumProcess>();
  session_ = std::make_unique<TDevToolsSession>(*process_);
  ended_ = false;
  session_->OnEvent = [this](const QString& method, const QJsonObject& params,
                             const QString& session) { OnEvent(method, params, session); };
  session_->OnClosed = [this] { OnBrowserClosed(); };
  session_->Send("Browser.getVersion", {}, {}, [this](const TDevToolsSession::TAnswer& answer) {
    defaultUserAgent_ = DesktopUserAgent(answer.Result);
    browserVersion_ = answer.Result.value("product").toString();
  });
  SetUpBrowser(*session_);
  // Asked before auto-attach is switched on, so OnAttached already knows the browser's first pages
  // when their attach events come.
  session_->Send("Target.getTargets", {}, {}, [this](const TDevToolsSession::TAnswer& answer) {
    for (const QJsonValue& target : answer.Result.value("targetInfos").toArray())
      startupTargets_.insert(target.toObject().value("targetId").toString());
  });
  session_->Send("Target.setAutoAttach", HoldNewPages());
}

void TChromiumPageFactory::StopBrowser() {
  if (BrowserOpen()) session_->Send("Browser.close");
  // The session was built on the process, so it goes first.
  session_.reset();
  process_.reset();
  ended_ = false;
  startupTargets_.clear();
  bySession_.clear();
  byTarget_.clear();
  awaiting_.clear();
  unclaimed_.clear();
  contexts_.clear();
  creating_ = 0;
}

// Called from the session's own callback, so session_ and process_ stay until StopBrowser; ended_
// makes BrowserOpen false meanwhile. What was tied to the lost browser is cleared before the pages
// are told.
void TChromiumPageFactory::OnBrowserClosed() {
  ended_ = true;
  bySession_.clear();
  byTarget_.clear();
  awaiting_.clear();
  unclaimed_.clear();
  contexts_.clear();
  creating_ = 0;
  for (TChromiumAsyncPage* page : pages_.values()) page->BrowserEnded();
}

// session_ is used unchecked, so the browser must have been started. creating_ goes up at once and
// comes down when the attempt fails or Target.createTarget is answered.
void TChromiumPageFactory::OpenTarget(TChromiumAsyncPage& page) {
  ++creating_;
  const int id = page.Id();
  QJsonObject context;
  if (!proxy_.isEmpty())
    context.insert("proxyServer", proxy_.adjusted(QUrl::RemoveUserInfo).toString());
  session_->Send("Target.createBrowserContext", context, {},
                 [this, id](const TDevToolsSession::TAnswer& answer) {
                   const QString context = answer.Result.value("browserContextId").toString();
                   // Keeps one context per page: the old one goes before its entry is replaced,
                   // and the new one goes at once if the page was forgotten meanwhile.
                   DisposeContext(id);  // one whose target was never made
                   if (!context.isEmpty()) contexts_.insert(id, context);
                   if (!pages_.contains(id)) DisposeContext(id);
                   if (!answer.Ok() || context.isEmpty() || !pages_.contains(id)) {
                     // Held at 0 because the count is zeroed when the browser stops or closes, and
                     // a later answer would make it -1.
                     creating_ = std::max(0, creating_ - 1);
                     if (TChromiumAsyncPage* page = pages_.value(id)) page->TargetFailed();
                     CloseUnclaimedPages();
                     return;
                   }
                   CreateTarget(id, context);
                 });
}

// Downloads are refused in each context, as in the browser's own.
void TChromiumPageFactory::CreateTarget(int pageId, const QString& context) {
  session_->Send("Browser.setDownloadBehavior", RefuseDownloads(context));
  const int id = pageId;
  session_->Send("Target.createTarget", {{"url", "about:blank"}, {"browserContextId", context}}, {},
                 [this, id](const TDevToolsSession::TAnswer& answer) {
                   // Order matters: the count falls first, since CloseUnclaimedPages does nothing
                   // while it is above 0, and OnTargetCreated claims its target before that call,
                   // which would otherwise close it as a pop-up.
                   creating_ = std::max(0, creating_ - 1);
                   const QString target = answer.Result.value("targetId").toString();
                   if (!answer.Ok() || target.isEmpty()) {
                     if (TChromiumAsyncPage* page = pages_.value(id)) page->TargetFailed();
                   } else {
                     OnTargetCreated(id, target);
                   }
                   CloseUnclaimedPages();
                 });
}

void TChromiumPageFactory::OnTargetCreated(int pageId, const QString& target) {
  if (!pages_.contains(pageId)) {
    unclaimed_.remove(target);
    session_->Send("Target.closeTarget", {{"targetId", target}});
  } else if (unclaimed_.contains(target)) {
    Attach(pageId, target, unclaimed_.take(target));
  } else {
    awaiting_.insert(target, pageId);
  }
}

// pageId must still be in pages_, as the pointer is used unchecked: OnTargetCreated tests for it
// and Forget drops waiting entries. The maps are filled first so that events of the session
// already find the page.
void TChromiumPageFactory::Attach(int pageId, const QString& target, const QString& session) {
  bySession_.insert(session, pageId);
  byTarget_.insert(target, pageId);
  pages_.value(pageId)->Attached(target, session);
}

// A page without an opener that attached while targets of ours were being made may be one of
// them; once every one is answered, those left over were opened by pages.
void TChromiumPageFactory::CloseUnclaimedPages() {
  // With two targets being made and one answered, creating_ is 1 and an unclaimed page may still
  // be the other one.
  if (creating_ > 0 || !BrowserOpen()) return;
  for (auto page = unclaimed_.cbegin(); page != unclaimed_.cend(); ++page)
    ClosePopUp(*session_, page.key(), page.value());
  unclaimed_.clear();
}

void TChromiumPageFactory::CloseTarget(TChromiumAsyncPage& page) {
  const QString target = page.TargetId();
  if (!target.isEmpty()) {
    // Unmapped before closing, so that the end of the target no longer reaches the page as a dead
    // renderer.
    bySession_.remove(page.sessionId_);
    byTarget_.remove(target);
    if (BrowserOpen()) session_->Send("Target.closeTarget", {{"targetId", target}});
  }
  DisposeContext(page.Id());
}

// Whatever the context still holds goes with it.
void TChromiumPageFactory::DisposeContext(int pageId) {
  const QString context = contexts_.take(pageId);
  if (!context.isEmpty() && BrowserOpen())
    session_->Send("Target.disposeBrowserContext", {{"browserContextId", context}});
}

void TChromiumPageFactory::Forget(TChromiumAsyncPage& page) {
  // keys gives a separate list, so entries can be removed while looping. A target whose answer is
  // still due is not in it; OnTargetCreated closes that one once pages_ lacks the id.
  for (const QString& target : awaiting_.keys(page.Id())) {
    awaiting_.remove(target);
    if (BrowserOpen()) session_->Send("Target.closeTarget", {{"targetId", target}});
  }
  CloseTarget(page);
  pages_.remove(page.Id());
}

TChromiumAsyncPage* TChromiumPageFactory::PageOfTarget(const QString& target) const {
  // An unknown target yields id 0, so null comes back as long as no page has that id.
  return pages_.value(byTarget_.value(target));
}

void TChromiumPageFactory::OnEvent(const QString& method, const QJsonObject& params,
                                   const QString& session) {
  if (!session.isEmpty()) {
    if (TChromiumAsyncPage* page = pages_.value(bySession_.value(session)))
      page->OnEvent(method, params);
    return;
  }
  if (method == QLatin1String("Target.attachedToTarget")) {
    OnAttached(params);
  } else if (method == QLatin1String("Target.targetCrashed")) {
    if (TChromiumAsyncPage* page = PageOfTarget(params.value("targetId").toString()))
      page->RendererGone(memoryWatch_.CrashReason(params.value("status").toString()));
  } else if (method == QLatin1String("Target.targetDestroyed")) {
    if (TChromiumAsyncPage* page = PageOfTarget(params.value("targetId").toString()))
      page->RendererGone(CrashText({}));
  } else if (method == QLatin1String("Browser.downloadWillBegin")) {
    // A page's main frame has the same id as its target, so frameId can be looked up as one.
    if (TChromiumAsyncPage* page = PageOfTarget(params.value("frameId").toString()))
      page->DownloadStarted();
  }
}

// Pages we asked for are handed to their page; the browser's first page runs on unwatched; any
// other page was opened by a page and is closed before it loads; anything else (workers) runs on
// unobserved.
void TChromiumPageFactory::OnAttached(const QJsonObject& params) {
  const QJsonObject info = params.value("targetInfo").toObject();
  const QString target = info.value("targetId").toString();
  const QString session = params.value("sessionId").toString();
  if (info.value("type").toString() != QLatin1String("page")) {
    LetRun(*session_, session, true);
  } else if (awaiting_.contains(target)) {
    Attach(awaiting_.take(target), target, session);
  } else if (startupTargets_.contains(target)) {
    LetRun(*session_, session, false);
  } else if (creating_ > 0 && info.value("openerId").toString().isEmpty()) {
    // Kept only while a creation is under way and no opener is named; the answer to
    // Target.createTarget or CloseUnclaimedPages settles whose it is.
    unclaimed_.insert(target, session);
  } else {
    ClosePopUp(*session_, target, session);
  }
}

}  // namespace vistrel
