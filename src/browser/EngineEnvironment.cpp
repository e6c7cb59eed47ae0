#include "browser/EngineEnvironment.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include "browser/TempFolders.h"

namespace vistrel {

namespace {

// Paint holding would keep showing the previous page until the new one paints text or images,
// so a page of colour blocks would be captured as the page before it.
const char kChromiumFlags[] =
    "--log-level=3 --disable-background-networking --disable-component-update "
    "--disable-domain-reliability --disable-client-side-phishing-detection --disable-sync "
    "--disable-default-apps --disable-breakpad --no-first-run --no-default-browser-check "
    "--no-pings --metrics-recording-only --disable-features=PaintHolding,PaintHoldingCrossOrigin "
    // A page's script heap ends its renderer here, not at the engine's default of gigabytes.
    "--js-flags=--max-old-space-size=512";

const char kQuietLogging[] = "qt.webenginecontext.debug=false;qt.webenginecontext.info=false";

QString Joined(const QString& ours, const QString& theirs, QChar separator) {
  return theirs.isEmpty() ? ours : ours + separator + theirs;
}

// The session has no runtime folder: one of this process's own, removed when the process ends.
QByteArray OwnRuntimeFolder() {
  static const QTemporaryDir folder(RunTempFolderTemplate(u"runtime"));
  return folder.isValid() ? QFile::encodeName(folder.path()) : QByteArray();
}

// Our own helper for the engine's children (it reads the font configuration before the sandbox
// closes): installed beside the programs' folder, or where the build put it. Found through
// /proc because no QCoreApplication exists yet.
QString OwnEngineProcess() {
  const QString name = QStringLiteral("vistrel-engine-process");
  const QDir programFolder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()
                                 .section(QLatin1Char('/'), 0, -2);
  const QString installed = programFolder.filePath(QStringLiteral("../libexec/vistrel/") + name);
  if (QFileInfo(installed).isExecutable()) return QDir::cleanPath(installed);
  const QString built = QStringLiteral(VISTREL_ENGINE_PROCESS_BUILD_DIR "/") + name;
  return QFileInfo(built).isExecutable() ? built : QString();
}

}  // namespace

QProcessEnvironment EngineEnvironment(const QProcessEnvironment& current, bool isRoot) {
  QProcessEnvironment prepared = current;
  if (isRoot) prepared.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
  prepared.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                  Joined(QString::fromLatin1(kChromiumFlags),
                         current.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")), ' '));
  prepared.insert(QStringLiteral("QT_LOGGING_RULES"),
                  Joined(QString::fromLatin1(kQuietLogging),
                         current.value(QStringLiteral("QT_LOGGING_RULES")), ';'));
  const QString helper = OwnEngineProcess();
  if (!current.contains(QStringLiteral("QTWEBENGINEPROCESS_PATH")) && !helper.isEmpty())
    prepared.insert(QStringLiteral("QTWEBENGINEPROCESS_PATH"), helper);
  return prepared;
}

void PrepareEngineEnvironment() {
  const QProcessEnvironment current = QProcessEnvironment::systemEnvironment();
  const QProcessEnvironment prepared = EngineEnvironment(current, geteuid() == 0);
  for (const QString& name : prepared.keys()) {
    const QString value = prepared.value(name);
    if (!current.contains(name) || current.value(name) != value)
      qputenv(name.toLocal8Bit().constData(), value.toLocal8Bit());
  }
  RemoveLeftTempFolders(QDir::tempPath());
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    const QByteArray folder = OwnRuntimeFolder();
    if (!folder.isEmpty()) qputenv("XDG_RUNTIME_DIR", folder);
  }
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace vistrel
