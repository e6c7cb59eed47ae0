/*
 * Gives each test a temporary folder and points the program's environment at it; a test can write
 * the settings file, then create the window and read back what was saved.
 */
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "app/MainWindow.h"
#include "dialogs/ThumbnailDialog.h"
#include "dialogs/UserAgentsDialog.h"
#include "dialogs/WatermarkDialog.h"
#include "settings/AppFolder.h"

namespace vistrel::testing {

// The main window with its dialogs, in a fresh folder that is both the program's folder and the
// home of its settings file.
class MainWindowFixture : public ::testing::Test {
 protected:
  MainWindowFixture() {
    SetAppEnvironmentForTests({{"-config", SettingsPath()}, dir.path(), dir.filePath("config")});
  }

  QString SettingsPath() const { return dir.filePath("vistrel.ini"); }

  void WriteSettings(const QByteArray& text) {
    QFile file(SettingsPath());
    // A failed assertion leaves only this helper; the test itself goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }

  QByteArray ReadSettings() const {
    QFile file(SettingsPath());
    // A missing file and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  TForm1& CreateWindow(const QStringList& arguments, const TBrowserFactory& createBrowser,
                       TWaitSystem& waitSystem = TWaitSystem::Default()) {
    // A second call destroys the earlier window, so references to it end here.
    form = std::make_unique<TForm1>(dir.path(), arguments, createBrowser, waitSystem);
    form->AttachDialogs(new TForm2(form.get()), new TForm3(form.get()), new TForm4(form.get()));
    return *form;
  }

  // Declared before the window, so the folder outlives it.
  QTemporaryDir dir;
  std::unique_ptr<TForm1> form;
};

}  // namespace vistrel::testing
