#pragma once

#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>

#include "core/Bitmap.h"
#include "core/WebBrowser.h"
#include "page/PageFacts.h"

namespace vistrel {

// One page of several that load at the same time, each in a page of its own.
// Nothing here waits: every call returns at once, and answers come later from the event loop,
// never from inside the call that asked for them. Callbacks given to a page are dropped
// unanswered when it is destroyed.
class IAsyncPage {
 public:
  using TValueHandler = std::function<void(const QVariant& value, bool ok)>;
  using TReadyStateHandler = std::function<void(int readyState)>;
  using TDrawHandler = std::function<void(TBitmap picture, bool ok)>;

  virtual ~IAsyncPage() = default;

  // Starts loading request.Url with request.UserAgent (empty: the engine's own) and returns at
  // once; a navigation under way is dropped. The page's failure is cleared.
  virtual void Navigate(const TNavigateRequest& request) = 0;

  // The viewport; a page that has loaded lays itself out again at the new size.
  virtual void Resize(QSize viewport) = 0;
  virtual QSize Size() const = 0;

  // Device pixels per CSS pixel: the page is laid out at its viewport and Draw gives a picture
  // of ScaledSize(Size(), factor). 1 unless set.
  virtual void SetScaleFactor(double factor) = 0;

  // 0 none, 1 loading (also from Navigate until the new document has committed, so the old
  // document's state never counts for the new one), 2 loaded, 3 interactive, 4 complete.
  virtual void ReadReadyState(TReadyStateHandler done) = 0;

  // Runs script in the page, in a world of its own; ok is false when the page is gone, the
  // script throws, or it does not answer in time (the page then counts as not responding).
  virtual void Evaluate(const QString& script, TValueHandler done) = 0;

  // Draws the whole viewport once the page has presented a frame of its size; ok is false when
  // there is no document to draw.
  virtual void Draw(TDrawHandler done) = 0;

  // Milliseconds since the page last had a request of its own in flight; -1 while one is.
  virtual qint64 NetworkQuietMs() const = 0;

  // Stops whatever the page is still loading (the document, its resources, a scheduled
  // navigation), so that a page past its time-out is taken as it stands and answers at once.
  virtual void StopLoading() = 0;

  // The address of the page shown, after redirects.
  virtual QString Url() const = 0;

  // True when, until its navigation commits, the page draws blank and tells the address it was
  // sent to: it then needs no blank page before each entry to keep the one before out.
  virtual bool BlankUntilCommitted() const { return false; }

  // What the engine learnt about the page since the last Navigate.
  virtual TPageFacts Facts() const = 0;

  // Empty while the page since the last Navigate is usable; otherwise why not, in the words of
  // IWebBrowser::PageFailure ("renderer killed", "not responding", "memory limit"...).
  virtual QString Failure() const = 0;

  // Fired for a response >= 400 (the HTTP status) or a network failure (a negative code, or the
  // engine's reason), as IWebBrowser::OnNavigateError.
  std::function<void(const QString& statusCode)> OnNavigateError;
  // The main document's load ended (ok false: it failed or was cut short).
  std::function<void(bool ok)> OnLoadFinished;
};

// A viewport of CSS pixels in device pixels at factor.
inline QSize ScaledSize(QSize viewport, double factor) {
  return QSize(qRound(viewport.width() * factor), qRound(viewport.height() * factor));
}

// Makes the pages of a run; all share one engine, and no entry's page shares what it stored
// (cookies, storage, cache, service workers, permissions) with another's.
class IPageFactory {
 public:
  virtual ~IPageFactory() = default;
  virtual std::unique_ptr<IAsyncPage> NewPage() = 0;
  // A page's renderer that passes this many megabytes is ended ("memory limit"); 0: no limit.
  virtual void SetPageMemoryLimit(int megabytes) { Q_UNUSED(megabytes); }
  // False (the default): a page whose address is public fails ("internal address") when it
  // leads to a loopback, private, link-local or otherwise internal address; true: it may.
  virtual void AllowInternalAddresses(bool allow) { Q_UNUSED(allow); }
  // All traffic of the pages made after goes through the proxy at url, whose user name and
  // password answer its challenge; an empty url: none.
  virtual void SetProxy(const QUrl& url) { Q_UNUSED(url); }
};

}  // namespace vistrel
