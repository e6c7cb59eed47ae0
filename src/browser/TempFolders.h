#pragma once

#include <QString>
#include <QStringView>

namespace vistrel {

// Folders a run keeps in the temporary folder only while it runs (a browser's profile, the
// runtime folder) are named vistrel-<kind>-<process id>-XXXXXX, so that a later run can tell
// those whose process is gone.

// The QTemporaryDir template of such a folder of this process in the system's temporary folder.
QString RunTempFolderTemplate(QStringView kind);

// Removes the folders of this user in tempFolder that a process now gone left behind (it was
// killed, or the machine went down); a link or another user's folder is never followed or
// touched. Returns how many were removed.
int RemoveLeftTempFolders(const QString& tempFolder);

}  // namespace vistrel
