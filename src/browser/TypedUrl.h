#pragma once

#include <QString>
#include <QUrl>

namespace vistrel {

// A URL as a user types it into an address bar, made into the URL the engine loads: in the
// web's own schemes a backslash before the query is a path separator
// (http://example.com\docs\a.htm goes to /docs/a.htm); host names in any script are kept for
// the engine to encode.
QUrl TypedUrl(const QString& text);

}  // namespace vistrel
