#pragma once

#include <QDir>
#include <QImageReader>
#include <QStringList>
#include <QTcpServer>

namespace vistrel::testing {

// The files of folder as "name WxH", sorted; hidden names (".jpg") included.
inline QStringList Thumbnails(const QString& folder) {
  QStringList files;
  for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
    const QSize size = QImageReader(file.filePath()).size();
    files << QStringLiteral("%1 %2x%3").arg(file.fileName()).arg(size.width()).arg(size.height());
  }
  return files;
}

// A port on 127.0.0.1 that nothing listens on, so a connection to it is refused.
inline quint16 RefusedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  return probe.serverPort();  // closed again when probe goes
}

}  // namespace vistrel::testing
