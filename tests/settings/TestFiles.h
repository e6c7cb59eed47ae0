/*
 * Helpers for tests that work with files: they write and read raw bytes and check that an error
 * names its path.
 */
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <stdexcept>
#include <string>

namespace vistrel::testing {

// A failed open ends only this helper; the calling test runs on.
inline void WriteTestFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

// A file that cannot be opened gives the same empty result as an empty one.
inline QByteArray ReadTestFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the action and expects a std::runtime_error whose text names the path.
template <class Action>
void ExpectErrorNaming(const QString& path, Action action) {
  try {
    action();
    ADD_FAILURE() << "no error for " << path.toStdString();
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(path.toStdString()), std::string::npos)
        << error.what();
  }
}

}  // namespace vistrel::testing
