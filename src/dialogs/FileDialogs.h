#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace vistrel {

// Name filters for a file dialog from the "description|masks|description|masks" form, masks
// separated by ";": "Text files (*.txt)|*.txt|All files (*.*)|*.*" gives "Text files (*.txt)"
// and "All files (*)". "*.*" becomes "*", since on Linux many files have no extension.
QStringList NameFilters(const QString& filter);

// A file-open dialog that keeps its file name between showings.
struct TOpenDialog {
  QString Title;
  QString Filter;
  QString FileName;

  // On confirmation FileName holds the chosen file's full path.
  bool Execute(QWidget* parent);
};

// A file-save dialog; it asks before replacing an existing file.
struct TSaveDialog {
  QString Filter;
  QString DefaultExt;  // added to a name typed without an extension
  QString FileName;

  bool Execute(QWidget* parent);
};

// The folder chooser; preselect, when not empty, is the folder it opens on.
std::optional<QString> BrowseForFolder(QWidget* parent, const QString& title,
                                       const QString& preselect);

}  // namespace vistrel
