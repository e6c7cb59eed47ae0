#pragma once

#include <QString>
#include <QUrl>
#include <optional>

#include "core/WebBrowser.h"

namespace vistrel {

// The texts a user gives for what goes with a page's requests, read and checked. Each parse
// answers std::nullopt and says why in *problem when the text is not usable.

// "Name: value": a header name of token characters, a value without line breaks or other
// control characters; blanks around the value are dropped.
std::optional<TRequestHeader> ParseHeader(const QString& text, QString* problem);

// "name=value; domain=example.com; path=/; secure; httponly", the attributes optional and in
// any order.
std::optional<TPageCookie> ParseCookie(const QString& text, QString* problem);

// "scheme://[user:password@]host[:port]" with scheme http, https or socks5; the port defaults
// to the scheme's (80, 443, 1080).
std::optional<QUrl> ParseProxy(const QString& text, QString* problem);

// Why text is no header, no cookie; empty when it is one.
QString HeaderProblem(const QString& text);
QString CookieProblem(const QString& text);

// Whether only Chromium reaches the proxy at url: the built-in engine has no https:// proxies.
bool ProxyNeedsChromium(const QUrl& url);

// The texts as they may be shown: header values, cookie values and proxy passwords may be
// credentials, so each is "***".
QString MaskedHeader(const QString& text);
QString MaskedCookie(const QString& text);
QString MaskedProxy(const QString& text);

}  // namespace vistrel
