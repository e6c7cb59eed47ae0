#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "TestFiles.h"
#include "settings/AppFolder.h"

namespace vistrel {
namespace {

using testing::ReadTestFile;
using testing::WriteTestFile;

// A program folder holding a settings file and an empty configuration home, both temporary.
class AppFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDir(FRoot.path()).mkdir("program"));
    WriteTestFile(ProgramFile("vistrel.ini"), "Domain=seed\r\n");
    SetArguments({});
  }

  void TearDown() override { SetAppEnvironmentForTests({}); }

  void SetArguments(const QStringList& arguments) {
    SetAppEnvironmentForTests({arguments, ProgramFolder(), FConfigHome});
  }

  QString ProgramFolder() const { return FRoot.filePath("program"); }
  QString ProgramFile(const QString& name) const { return ProgramFolder() + '/' + name; }
  QString UserFolder() const { return FConfigHome + "/Vistrel"; }

  QTemporaryDir FRoot;
  QString FConfigHome = FRoot.filePath("config");
};

TEST_F(AppFolderTest, FirstRunCreatesAndSeedsTheUserFolder) {
  EXPECT_EQ(GetAppFolder("Vistrel", "vistrel.ini"), UserFolder());
  EXPECT_EQ(ReadTestFile(UserFolder() + "/vistrel.ini"), "Domain=seed\r\n");
  EXPECT_EQ(GetAppFile("vistrel.ini", UserFolder()), UserFolder() + "/vistrel.ini");
  // Later calls find the folder and copy nothing more.
  WriteTestFile(ProgramFile("vistrel.ini"), "Domain=changed\r\n");
  QFile::remove(UserFolder() + "/vistrel.ini");
  EXPECT_EQ(GetAppFolder("Vistrel", "vistrel.ini"), UserFolder());
  EXPECT_FALSE(QFileInfo::exists(UserFolder() + "/vistrel.ini"));
}

TEST_F(AppFolderTest, FirstRunWithoutSeedFileLeavesTheFolderEmpty) {
  QFile::remove(ProgramFile("vistrel.ini"));
  EXPECT_EQ(GetAppFolder("Vistrel", "vistrel.ini"), UserFolder());
  EXPECT_TRUE(QDir(UserFolder()).isEmpty());
}

TEST_F(AppFolderTest, ExistingUserFolderGetsNothingCopied) {
  ASSERT_TRUE(QDir().mkpath(UserFolder()));
  EXPECT_EQ(GetAppFolder("Vistrel", "vistrel.ini"), UserFolder());
  EXPECT_TRUE(QDir(UserFolder()).isEmpty());
}

TEST_F(AppFolderTest, SeedsRegularVisibleFilesMatchingEachTrimmedMask) {
  WriteTestFile(ProgramFile("extra.ini"), "e");
  WriteTestFile(ProgramFile(".hidden.ini"), "h");
  WriteTestFile(ProgramFile("notes.txt"), "n");
  WriteTestFile(ProgramFile("other.dat"), "o");
  ASSERT_TRUE(QDir(ProgramFolder()).mkdir("folder.ini"));
  EXPECT_EQ(GetAppFolder("Vistrel", " *.ini ;; \t;\tnotes.txt\r;missing.*"), UserFolder());
  EXPECT_EQ(QDir(UserFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"extra.ini", "notes.txt", "vistrel.ini"}));
}

TEST_F(AppFolderTest, CreatesAMissingConfigHome) {
  FConfigHome = FRoot.filePath("home/.config");
  SetArguments({});
  EXPECT_EQ(GetAppFolder("Vistrel", ""), UserFolder());
  EXPECT_TRUE(QFileInfo(UserFolder()).isDir());
}

TEST_F(AppFolderTest, FallsBackToTheProgramFolder) {
  const QString blocker = FRoot.filePath("file");
  WriteTestFile(blocker, "");
  struct TCase {
    const char* What;
    QString ConfigHome;
    QString AppName;
  };
  const TCase cases[] = {
      {"no config home", QString(), "Vistrel"},
      {"config home cannot be created", blocker + "/sub", "Vistrel"},
      {"empty app name", FConfigHome, QString()},
      {"user folder cannot be created", FRoot.path(), "file"},
      {"parents are not created", FConfigHome, "a/b"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    SetAppEnvironmentForTests({{}, ProgramFolder(), c.ConfigHome});
    EXPECT_EQ(GetAppFolder(c.AppName, "vistrel.ini"), ProgramFolder());
  }
}

TEST_F(AppFolderTest, AppNameWithLeadingSlashIsJoinedWithoutAnother) {
  EXPECT_EQ(GetAppFolder("/Vistrel", ""), UserFolder());
}

TEST_F(AppFolderTest, CommandLineDecidesFolderAndFile) {
  const QString longPath = QString(300, 'p');
  struct TCase {
    QStringList Arguments;
    bool InProgramFolder;
    QString File;  // a relative file is expected inside the chosen folder
  };
  const TCase cases[] = {
      {{}, false, "vistrel.ini"},
      {{"-start"}, false, "vistrel.ini"},
      {{"-appsettingsdir"}, true, "vistrel.ini"},
      {{"-config", "settings/my.ini"}, true, "settings/my.ini"},
      {{"-config", "/etc/vistrel/my.ini"}, true, "/etc/vistrel/my.ini"},
      {{"-config", longPath}, true, longPath.left(260)},
      {{"-config", "a.ini", "-config", "b.ini"}, true, "b.ini"},
      {{"-config"}, false, "vistrel.ini"},
      {{"-config", ""}, false, "vistrel.ini"},
      {{"-config", "", "-appsettingsdir"}, true, "vistrel.ini"},
      {{"-CONFIG", "x.ini", "-AppSettingsDir"}, false, "vistrel.ini"},
      // The argument after -config is examined like any other.
      {{"-config", "-appsettingsdir"}, true, "-appsettingsdir"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Arguments.join(' ').left(80).toStdString());
    SetArguments(c.Arguments);
    const QString folder = GetAppFolder("Vistrel", "");
    EXPECT_EQ(folder, c.InProgramFolder ? ProgramFolder() : UserFolder());
    EXPECT_EQ(QFileInfo::exists(UserFolder()), !c.InProgramFolder);
    EXPECT_EQ(GetAppFile("vistrel.ini", folder),
              c.File.startsWith('/') ? c.File : folder + '/' + c.File);
    EXPECT_EQ(GetAppFile("vistrel.ini", ""), c.File);
    QDir(UserFolder()).removeRecursively();
  }
}

// Sets an environment variable for the life of the object.
class TScopedEnv {
 public:
  explicit TScopedEnv(const char* name)
      : FName(name), FWasSet(qEnvironmentVariableIsSet(name)), FSaved(qgetenv(name)) {}
  ~TScopedEnv() { FWasSet ? qputenv(FName, FSaved) : qunsetenv(FName); }
  void Set(const char* value) const { qputenv(FName, value); }

 private:
  const char* FName;
  bool FWasSet;
  QByteArray FSaved;
};

TEST(DefaultConfigHomeTest, FollowsXdgThenHome) {
  const TScopedEnv xdg("XDG_CONFIG_HOME");
  const TScopedEnv home("HOME");
  struct TCase {
    const char* Xdg;
    const char* Home;
    const char* ConfigHome;
  };
  const TCase cases[] = {
      {"/xdg/config", "/home/u", "/xdg/config"},
      {"relative/config", "/home/u", "/home/u/.config"},
      {"", "/home/u/", "/home/u/.config"},
      {"", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Xdg);
    xdg.Set(c.Xdg);
    home.Set(c.Home);
    EXPECT_EQ(DefaultConfigHome(), QString::fromLatin1(c.ConfigHome));
  }
}

}  // namespace
}  // namespace vistrel
