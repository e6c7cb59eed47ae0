/*
 * Wraps Qt's file and folder choosers. The open and save dialogs share RunFileDialog, which turns
 * the "description|masks" filter into Qt's form and writes the file name back only after a
 * confirmed choice.
 */
#include "dialogs/FileDialogs.h"

#include <QFileDialog>

namespace vistrel {

namespace {

QString DescriptionWithoutMasks(const QString& description) {
  // The last " (" is cut, so "Data (old) (*.dat)" keeps "Data (old)"; NameFilters then appends the
  // masks afresh.
  const qsizetype open = description.lastIndexOf(QLatin1String(" ("));
  return open < 0 ? description : description.left(open);
}

bool RunFileDialog(QWidget* parent, QFileDialog::AcceptMode mode, const QString& title,
                   const QString& filter, const QString& defaultSuffix, QString& fileName) {
  QFileDialog dialog(parent, title);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  dialog.setNameFilters(NameFilters(filter));
  dialog.setDefaultSuffix(defaultSuffix);
  // Reopens on the previous choice, or on the name the caller proposed.
  if (!fileName.isEmpty()) dialog.selectFile(fileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  fileName = dialog.selectedFiles().constFirst();
  return true;
}

}  // namespace

QStringList NameFilters(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  // Steps over pairs; a last description without masks is dropped, and an empty filter gives an
  // empty list.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList masks = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& mask : masks) {
      if (mask == QLatin1String("*.*")) mask = QStringLiteral("*");
    }
    filters << DescriptionWithoutMasks(parts[i]) + QLatin1String(" (") +
                   masks.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters;
}

bool TOpenDialog::Execute(QWidget* parent) {
  return RunFileDialog(parent, QFileDialog::AcceptOpen, Title, Filter, QString(), FileName);
}

bool TSaveDialog::Execute(QWidget* parent) {
  return RunFileDialog(parent, QFileDialog::AcceptSave, QString(), Filter, DefaultExt, FileName);
}

std::optional<QString> BrowseForFolder(QWidget* parent, const QString& title,
                                       const QString& preselect) {
  const QString folder = QFileDialog::getExistingDirectory(parent, title, preselect);
  // Qt returns an empty string on cancel, which becomes nullopt here.
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

}  // namespace vistrel
