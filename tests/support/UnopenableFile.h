#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>

namespace vistrel::testing {

// Makes a socket at path: it exists but cannot be opened as a file, even by root.
inline void MakeUnopenableFile(const QString& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray native = QFile::encodeName(path);
  ASSERT_LT(static_cast<size_t>(native.size()), sizeof(address.sun_path));
  std::memcpy(address.sun_path, native.constData(), native.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  close(fd);
}

}  // namespace vistrel::testing
