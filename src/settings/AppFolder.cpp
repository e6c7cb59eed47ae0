/*
 * Works out where the settings live: the folder, and the path of the file in it. Both lookups rest
 * on one process-wide state, which holds the environment and the outcome of a command-line scan
 * made once. The scan picks the program's folder or a per-user one; the latter is created and
 * seeded when missing, and the program's folder serves when it cannot be made. Unless an
 * environment was set beforehand, the application object must exist before the first lookup.
 */
#include "settings/AppFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace vistrel {
namespace {

constexpr qsizetype kMaxConfigPathLength = 260;

enum class TScanState { NotScanned, UserFolder, ProgramFolder };

struct TAppFolderState {
  std::optional<TAppEnvironment> Environment;
  TScanState Scan = TScanState::NotScanned;
  QString ConfigFileName;
};

// The state lives for the whole process; the routines run on the UI thread only.
TAppFolderState& State() {
  static TAppFolderState state;
  return state;
}

const TAppEnvironment& Environment() {
  TAppFolderState& state = State();
  if (!state.Environment) {
    // Captured once, so later changes to the environment variables go unnoticed.
    state.Environment =
        TAppEnvironment{QCoreApplication::arguments().mid(1),
                        QCoreApplication::applicationDirPath(), DefaultConfigHome()};
  }
  return *state.Environment;
}

void ScanCommandLineOnce() {
  TAppFolderState& state = State();
  if (state.Scan != TScanState::NotScanned) return;
  // Set before the loop, this both marks the scan as done and gives the outcome when no option
  // matches.
  state.Scan = TScanState::UserFolder;
  const QStringList& arguments = Environment().Arguments;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == u"-appsettingsdir") {
      state.Scan = TScanState::ProgramFolder;
    } else if (arguments[i] == u"-config" && i + 1 < arguments.size()) {
      // The following argument is examined next like any other.
      state.ConfigFileName = arguments[i + 1].left(kMaxConfigPathLength);
      // The last "-config" wins for the name, but the folder choice sticks: "-config a.ini"
      // followed by "-config" with an empty value leaves no name and still selects the program's
      // folder.
      if (!state.ConfigFileName.isEmpty()) state.Scan = TScanState::ProgramFolder;
    }
  }
}

bool IsAbsolute(const QString& path) { return path.startsWith(u'/'); }

// The check avoids a doubled slash, as for the root: "/" and ".config" give "/.config".
QString JoinPath(const QString& folder, const QString& name) {
  return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// Drops blanks and control characters from both ends.
QString TrimControls(QStringView text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text[begin].unicode() <= u' ') ++begin;
  while (end > begin && text[end - 1].unicode() <= u' ') --end;
  return text.sliced(begin, end - begin).toString();
}

// Copies the regular, non-hidden files of `from` that match the masks into `to`, keeping any
// file already there. Failed copies are skipped.
void SeedFolder(const QString& from, const QString& to, const QString& filesToCopy) {
  const QDir source(from);
  for (const QString& piece : filesToCopy.split(u';')) {
    const QString mask = TrimControls(piece);
    // Stray separators leave empty pieces: "*.ini; ;*.css" yields just two masks.
    if (mask.isEmpty()) continue;
    for (const QString& name : source.entryList({mask}, QDir::Files, QDir::Name)) {
      const QString target = JoinPath(to, name);
      // A file matched by two masks is copied once, since the second pass finds it in place.
      if (!QFileInfo::exists(target)) QFile::copy(source.filePath(name), target);
    }
  }
}

// The user's configuration home, created if missing (as the XDG rules ask before writing).
bool EnsureConfigHome(const QString& configHome) {
  return !configHome.isEmpty() && QDir().mkpath(configHome);
}

}  // namespace

QString DefaultConfigHome() {
  const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (IsAbsolute(xdg)) return QDir::cleanPath(xdg);
  const QString home = qEnvironmentVariable("HOME");
  return home.isEmpty() ? QString() : JoinPath(QDir::cleanPath(home), QStringLiteral(".config"));
}

void SetAppEnvironmentForTests(const TAppEnvironment& environment) {
  State() = TAppFolderState{environment, TScanState::NotScanned, QString()};
}

QString GetAppFolder(const QString& appName, const QString& filesToCopy) {
  const TAppEnvironment& environment = Environment();
  const QString& programFolder = environment.ProgramFolder;
  ScanCommandLineOnce();
  if (State().Scan == TScanState::ProgramFolder) return programFolder;
  if (appName.isEmpty() || !EnsureConfigHome(environment.ConfigHome)) return programFolder;
  // A leading slash does not make appName absolute: "/a" under "/home/u/.config" becomes
  // "/home/u/.config/a".
  const QString target = appName.startsWith(u'/') ? environment.ConfigHome + appName
                                                  : JoinPath(environment.ConfigHome, appName);
  // An existing folder is returned unseeded, so files the user has deleted do not come back.
  if (QFileInfo(target).isDir()) return target;
  // mkdir makes a single level, so "a/b" without an existing "a" ends in the program's folder, as
  // does a plain file already bearing the name.
  if (!QDir().mkdir(target)) return programFolder;
  SeedFolder(programFolder, target, filesToCopy);
  return target;
}

QString GetAppFile(const QString& fileName, const QString& folder) {
  ScanCommandLineOnce();
  const QString& configFileName = State().ConfigFileName;
  const QString path = configFileName.isEmpty() ? fileName : configFileName;
  return folder.isEmpty() || IsAbsolute(path) ? path : JoinPath(folder, path);
}

}  // namespace vistrel
