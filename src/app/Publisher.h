#pragma once

#include <QString>
#include <QUrl>

namespace vistrel {

// The publisher shown on the main window and its web page, opened by the link and "Donate!".
// The host is chosen when building (VISTREL_PUBLISHER_HOST).
inline QString PublisherName() { return QStringLiteral("Vistrel Labs"); }

inline QUrl PublisherPageUrl() {
  return QUrl(QStringLiteral("http://" VISTREL_PUBLISHER_HOST "/vistrel.php?referer=vistrel2"));
}

}  // namespace vistrel
