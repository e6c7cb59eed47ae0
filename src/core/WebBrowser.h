#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <stdexcept>

namespace vistrel {

class TBitmap;

// The failure of a page that stopped answering: its scripts or its draw did not come in time.
inline constexpr char16_t kNotResponding[] = u"not responding";

// Raised by a navigation that cannot start or by a page-object access that fails
// (no document, no such object, a script that does not answer in time).
class BrowserError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A header sent with each of a page's requests.
struct TRequestHeader {
  QString Name;
  QString Value;

  bool operator==(const TRequestHeader&) const = default;
};

// A cookie the page's store holds before it loads; without a domain it belongs to the host of
// the address loaded alone, and without a path to the whole site.
struct TPageCookie {
  QString Name;
  QString Value;
  QString Domain;
  QString Path;
  bool Secure = false;
  bool HttpOnly = false;

  bool operator==(const TPageCookie&) const = default;
};

// One navigation: an empty user agent keeps the engine's own; the time-out bounds the loader's
// wait for it, so an implementation may give up on its own work after it.
struct TNavigateRequest {
  QString Url;
  QString UserAgent;
  quint32 TimeoutMs = 0;
  // The page is told that its reader prefers reduced motion, where the engine can say so.
  bool ReducedMotion = false;
  // The page is told that its reader prefers a dark colour scheme, where the engine can say so.
  bool DarkScheme = false;
  QList<TRequestHeader> Headers = {};
  QList<TPageCookie> Cookies = {};
};

// The operations the loader and the capture use on the embedded browser, and no more.
// Everything runs on the UI thread; waits inside an implementation pump the event loop.
class IWebBrowser {
 public:
  virtual ~IWebBrowser() = default;

  // Starts loading request.Url and returns at once.
  virtual void Navigate2(const TNavigateRequest& request) = 0;

  // 0 uninitialized, 1 loading, 2 loaded, 3 interactive, 4 complete.
  virtual int ReadyState() = 0;

  // Whether a document is present (the control's Document is not none).
  virtual bool HasDocument() = 0;

  // Page values by name, e.g. "document.body.scrollHeight". Raise BrowserError on failure.
  virtual int ReadPageInteger(const QString& chain) = 0;
  virtual void WritePageValue(const QString& chain, const QString& value) = 0;

  // Draws the visible page into target, which the caller has sized to the control's
  // Width() x Height(). Returns false when there is no document to draw (no view object).
  virtual bool DrawDocument(TBitmap& target) = 0;

  // Size of the control, which fills the panel.
  virtual int Width() = 0;
  virtual int Height() = 0;

  // A non-empty agent is sent by the next requests (header and navigator.userAgent);
  // an empty one restores the engine's own.
  virtual void SetUserAgent(const QString& agent) = 0;
  virtual QString UserAgent() const = 0;

  // The address of the page shown, after redirects; empty before the first navigation.
  virtual QString Url() const = 0;

  // Empty while the page shown since the last navigation is usable; otherwise why it is not
  // ("renderer killed", "renderer crashed", "download", "memory limit", "viewport too small"...).
  // A failure during the load is also reported through OnNavigateError; one after it only here.
  virtual QString PageFailure() const = 0;

  // An engine that watches a page's memory ends its renderer past this many megabytes, and the
  // page fails with "memory limit"; 0 or less: no limit.
  virtual void SetPageMemoryLimit(int megabytes) { Q_UNUSED(megabytes); }

  // Fired for a response >= 400 (the HTTP status) or a network failure (a negative code).
  std::function<void(const QString& statusCode)> OnNavigateError;
};

// The panel the browser fills; its size is the viewport.
class IBrowserPanel {
 public:
  virtual ~IBrowserPanel() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int width) = 0;
  virtual void SetHeight(int height) = 0;
};

}  // namespace vistrel
