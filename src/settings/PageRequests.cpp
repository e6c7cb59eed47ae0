/*
 * Checks and splits the header, cookie and proxy texts a user typed, and masks the same texts for
 * display. Each parser goes step by step and leaves through Refuse at the first fault, so only one
 * reason is ever reported. The problem functions run the parsers and keep just that reason. The
 * masking functions do not depend on the parsers: they work on raw text, so malformed input can be
 * shown too, hidden whole where the secret part cannot be told apart.
 */
#include "settings/PageRequests.h"

#include <QStringList>
#include <algorithm>

namespace vistrel {
namespace {

const QString kMask = QStringLiteral("***");

// The characters of a header or cookie name (an HTTP token).
bool IsTokenCharacter(QChar c) {
  // The range test is needed because isLetterOrNumber also accepts letters beyond ASCII, such as
  // é.
  static const QStringView kSymbols = u"!#$%&'*+-.^_`|~";
  return c.unicode() < 0x80 && (c.isLetterOrNumber() || kSymbols.contains(c));
}

bool IsToken(QStringView text) {
  return !text.isEmpty() && std::all_of(text.begin(), text.end(), IsTokenCharacter);
}

// Control characters other than a tab; line breaks among them would start a header of their own.
bool HasControlCharacter(QStringView text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) {
    return (c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7f;
  });
}

// T appears only in the return type, so callers must name it. A null problem is allowed and drops
// the reason.
template <typename T>
std::optional<T> Refuse(QString* problem, const QString& why) {
  if (problem) *problem = why;
  return std::nullopt;
}

// The cookie's attribute name=value or bare name, applied; false when it is not one we know.
bool ApplyCookieAttribute(QStringView attribute, TPageCookie& cookie) {
  const qsizetype equals = attribute.indexOf(u'=');
  const QString name = attribute.first(equals < 0 ? attribute.size() : equals).trimmed().toString();
  const QString value = equals < 0 ? QString() : attribute.sliced(equals + 1).trimmed().toString();
  const auto is = [&name](QStringView known) { return name.compare(known, Qt::CaseInsensitive) == 0; };
  if (is(u"domain") && !value.isEmpty()) {
    cookie.Domain = value.startsWith(u'.') ? value.mid(1) : value;
  } else if (is(u"path") && value.startsWith(u'/')) {
    cookie.Path = value;
  } else if (is(u"secure") && equals < 0) {
    cookie.Secure = true;
  } else if (is(u"httponly") && equals < 0) {
    cookie.HttpOnly = true;
  } else {
    return false;
  }
  return true;
}

// Expects a lower-case scheme that ParseProxy has already accepted, so the last line stands for
// http.
int DefaultProxyPort(const QString& scheme) {
  if (scheme == u"https") return 443;
  if (scheme == u"socks5") return 1080;
  return 80;
}

}  // namespace

std::optional<TRequestHeader> ParseHeader(const QString& text, QString* problem) {
  const qsizetype colon = text.indexOf(u':');
  if (colon < 0) return Refuse<TRequestHeader>(problem, QStringLiteral("it has no colon"));
  const QString name = text.first(colon).trimmed();
  if (!IsToken(name))
    return Refuse<TRequestHeader>(problem, QStringLiteral("the name is not a header name"));
  // Trimming comes before the check, so a line break at the very end is dropped while one inside
  // the value is refused. An empty value passes.
  const QString value = text.sliced(colon + 1).trimmed();
  if (HasControlCharacter(value))
    return Refuse<TRequestHeader>(problem, QStringLiteral("the value holds a line break or "
                                                          "another control character"));
  return TRequestHeader{name, value};
}

std::optional<TPageCookie> ParseCookie(const QString& text, QString* problem) {
  // The untrimmed text is tested here, so even a trailing line break is refused, unlike in
  // ParseHeader.
  if (HasControlCharacter(text))
    return Refuse<TPageCookie>(problem, QStringLiteral("it holds a line break or another "
                                                       "control character"));
  const QStringList parts = text.split(u';');
  const QString pair = parts.first();
  // Only the first equals sign separates: "t=a=b" gives the name "t" and the value "a=b".
  const qsizetype equals = pair.indexOf(u'=');
  if (equals < 0) return Refuse<TPageCookie>(problem, QStringLiteral("it has no name=value"));
  TPageCookie cookie;
  cookie.Name = pair.first(equals).trimmed();
  cookie.Value = pair.sliced(equals + 1).trimmed();
  if (!IsToken(cookie.Name))
    return Refuse<TPageCookie>(problem, QStringLiteral("the name is not a cookie name"));
  for (qsizetype i = 1; i < parts.size(); ++i) {
    // Lets a trailing or doubled semicolon pass.
    if (parts[i].trimmed().isEmpty()) continue;
    if (!ApplyCookieAttribute(parts[i], cookie))
      return Refuse<TPageCookie>(
          problem, QStringLiteral("'%1' is not domain=, path=/..., secure or httponly")
                       .arg(parts[i].trimmed()));
  }
  return cookie;
}

std::optional<QUrl> ParseProxy(const QString& text, QString* problem) {
  QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty())
    return Refuse<QUrl>(problem, QStringLiteral("a URL such as http://host:port"));
  if (scheme != u"http" && scheme != u"https" && scheme != u"socks5")
    return Refuse<QUrl>(problem, QStringLiteral("the scheme http, https or socks5"));
  if ((!url.path().isEmpty() && url.path() != u"/") || url.hasQuery() || url.hasFragment())
    return Refuse<QUrl>(problem, QStringLiteral("no path, query or fragment"));
  url.setScheme(scheme);
  // Drops a lone "/", so the result holds no path, and the next line makes the port explicit:
  // socks5 without one gets 1080.
  url.setPath(QString());
  url.setPort(url.port(DefaultProxyPort(scheme)));
  return url;
}

QString HeaderProblem(const QString& text) {
  QString problem;
  ParseHeader(text, &problem);
  return problem;
}

QString CookieProblem(const QString& text) {
  QString problem;
  ParseCookie(text, &problem);
  return problem;
}

bool ProxyNeedsChromium(const QUrl& url) { return url.scheme() == u"https"; }

QString MaskedHeader(const QString& text) {
  const qsizetype colon = text.indexOf(u':');
  return colon < 0 ? kMask : text.first(colon) + QStringLiteral(": ") + kMask;
}

QString MaskedCookie(const QString& text) {
  const qsizetype equals = text.indexOf(u'=');
  const qsizetype end = text.indexOf(u';');
  // An equals sign after the first semicolon belongs to an attribute, so in "abc; path=/" nothing
  // marks where a value starts and all of it is hidden. "sid=abc; path=/" becomes "sid=***;
  // path=/".
  if (equals < 0 || (end >= 0 && end < equals)) return kMask;
  return text.first(equals + 1) + kMask + (end < 0 ? QString() : text.sliced(end));
}

QString MaskedProxy(const QString& text) {
  QUrl url(text);
  if (!url.isValid()) return kMask;
  if (!url.password().isEmpty()) url.setPassword(kMask);
  return url.toString();
}

}  // namespace vistrel
