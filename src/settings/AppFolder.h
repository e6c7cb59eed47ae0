#pragma once

#include <QString>
#include <QStringList>

namespace vistrel {

// What the settings location depends on, outside the program.
struct TAppEnvironment {
  QStringList Arguments;  // command-line arguments without the program name
  QString ProgramFolder;  // folder of the running executable
  QString ConfigHome;     // per-user configuration folder; empty when unknown
};

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config; empty without a home.
QString DefaultConfigHome();

// Replaces the environment (taken from the running application by default) and forgets the
// command-line scan, so the next call scans again.
void SetAppEnvironmentForTests(const TAppEnvironment& environment);

// The settings folder: the program's folder with "-appsettingsdir" or a non-empty "-config",
// otherwise <config home>/<appName>, created on first use and seeded with the program-folder
// files matching the ";"-separated masks of filesToCopy. Falls back to the program's folder.
QString GetAppFolder(const QString& appName, const QString& filesToCopy);

// The settings file: the "-config" path when one was given, else fileName; a relative path is
// joined to folder unless folder is empty.
QString GetAppFile(const QString& fileName, const QString& folder);

}  // namespace vistrel
