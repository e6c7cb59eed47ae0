// What the program prepares before the engine starts, and URLs as users type them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <vector>

#include "browser/EngineEnvironment.h"
#include "browser/ProcessSetup.h"
#include "browser/TempFolders.h"
#include "browser/TypedUrl.h"

namespace vistrel {
namespace {

QString Flags(const QProcessEnvironment& environment) {
  return environment.value("QTWEBENGINE_CHROMIUM_FLAGS");
}

// The second argument tells whether the program runs as root. The user's own values are added
// behind the prepared ones, because Chromium takes the last of a repeated switch and Qt lets later
// logging rules override earlier ones.
TEST(EngineEnvironmentTest, ResolvesNamesAsTheSystemDoesAndLetsTheUsersFlagsWin) {
  QProcessEnvironment user;
  user.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=0");
  user.insert("QT_LOGGING_RULES", "qt.webenginecontext.info=true");
  const QProcessEnvironment prepared = EngineEnvironment(user, false);
  EXPECT_FALSE(Flags(prepared).contains("host-resolver-rules")) << Flags(prepared).toStdString();
  EXPECT_TRUE(Flags(prepared).endsWith(" --log-level=0"));  // the last of a switch counts
  EXPECT_TRUE(Flags(prepared).startsWith("--log-level=3 "));
  EXPECT_TRUE(prepared.value("QT_LOGGING_RULES").endsWith(";qt.webenginecontext.info=true"));
  EXPECT_FALSE(prepared.contains("QTWEBENGINE_DISABLE_SANDBOX"));

  // Chromium refuses to run its sandbox as root, so in that case it has to be switched off for the
  // engine to start.
  const QProcessEnvironment asRoot = EngineEnvironment(QProcessEnvironment(), true);
  EXPECT_EQ(asRoot.value("QTWEBENGINE_DISABLE_SANDBOX"), "1");
  EXPECT_FALSE(Flags(asRoot).contains("host-resolver-rules"));
}

// Folders of a run that was killed go with the next run; those of runs still going, links and
// folders of other names stay.
TEST(TempFoldersTest, TheFoldersOfRunsThatAreGoneAreRemoved) {
  QTemporaryDir temp;
  QProcess ended;
  ended.start("true");
  // Read before the wait, because QProcess reports 0 once the process has ended. The wait then
  // reaps the child, which leaves an ID that belongs to no running process.
  const qint64 gone = ended.processId();
  ASSERT_TRUE(ended.waitForFinished());
  ASSERT_GT(gone, 0);
  // Puts a file a few levels down, so a folder goes only if it is removed with all its contents.
  const auto folder = [&temp](const QString& name) {
    const QString path = temp.filePath(name);
    EXPECT_TRUE(QDir().mkpath(path + "/Default/Cache"));
    QFile file(path + "/Default/Cache/data");
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    return path;
  };
  // Four folders and a link, of which just this one meets all conditions: a known prefix, the ID
  // of an ended process, and a real folder. The next has this test's own ID, and "notes" is not a
  // prefix that is cleaned up.
  const QString left = folder(QStringLiteral("vistrel-chromium-%1-aB3xYz").arg(gone));
  const QString running = folder(QStringLiteral("vistrel-runtime-%1-aB3xYz").arg(getpid()));
  const QString other = folder(QStringLiteral("vistrel-notes-%1").arg(gone));
  const QString target = folder("target");
  // The name of the link alone would qualify it for removal. The target's data file is checked
  // below, because following the link would delete a folder outside the pattern.
  ASSERT_TRUE(QFile::link(target, temp.filePath(QStringLiteral("vistrel-chromium-%1-linked").arg(gone))));

  // The count covers removed folders, so the link that was passed over does not add to it.
  EXPECT_EQ(RemoveLeftTempFolders(temp.path()), 1);
  EXPECT_FALSE(QFileInfo::exists(left));
  for (const QString& kept : {running, other, target + "/Default/Cache/data"})
    EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
  // The process ID in the template is what lets a later run tell whether the owner is still going;
  // QTemporaryDir replaces the six X with random characters.
  EXPECT_TRUE(RunTempFolderTemplate(u"chromium")
                  .endsWith(QStringLiteral("/vistrel-chromium-%1-XXXXXX").arg(getpid())));
}

TEST(TypedUrlTest, BackslashesBeforeTheQueryAreSlashesInTheWebsSchemes) {
  // Only backslashes ahead of the query turn into slashes. In the second case the one after
  // "a?q=x" is data and stays, encoded as %5C, as does the one in the fragment; the scheme comes
  // out in lower case.
  const std::pair<const char*, const char*> cases[] = {
      {"http://example.com\\docs\\a.htm", "http://example.com/docs/a.htm"},
      {"HTTPS://example.com\\a?q=x\\y#f\\g", "https://example.com/a?q=x%5Cy#f%5Cg"},
      {"http://example.com:8080\\", "http://example.com:8080/"},
      {"http://example.com/plain?x=1", "http://example.com/plain?x=1"},
      {"about:blank", "about:blank"},
  };
  for (const auto& [typed, loaded] : cases) {
    SCOPED_TRACE(typed);
    EXPECT_EQ(TypedUrl(QString::fromUtf8(typed)).toString(QUrl::FullyEncoded).toStdString(),
              loaded);
  }
}

TEST(TypedUrlTest, InternationalNamesStayValidForTheEngine) {
  // The literal is split after \xbc because a hex escape takes in all hex digits that follow, and
  // the "c" of "cher" is one.
  const QUrl url =
      TypedUrl(QString::fromUtf8("http://b\xc3\xbc"
                                 "cher.example/"));
  ASSERT_TRUE(url.isValid());
  // The engine gets the host in its ASCII form, with the umlaut encoded as Punycode.
  EXPECT_EQ(url.toEncoded().toStdString(), "http://xn--bcher-kva.example/");
}

TEST(PlatformChoice, OffscreenOnlyWhenThereIsNoDisplayAndNoChoice) {
  // Each case lists the variables that are set and whether offscreen is expected. A display
  // variable that is present but empty counts as no display, while a platform named by the user
  // wins even with no display.
  const std::pair<std::vector<std::pair<const char*, const char*>>, bool> cases[] = {
      {{}, true},
      {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, true},
      {{{"DISPLAY", ":0"}}, false},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, false},
      {{{"QT_QPA_PLATFORM", "xcb"}}, false},
  };
  for (const auto& [variables, offscreen] : cases) {
    QProcessEnvironment environment;
    for (const auto& [name, value] : variables) environment.insert(name, value);
    SCOPED_TRACE(environment.toStringList().join(' ').toStdString());
    EXPECT_EQ(NeedsOffscreenPlatform(environment), offscreen);
  }
}

}  // namespace
}  // namespace vistrel
