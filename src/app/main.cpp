/*
 * Answers what needs no window first, then prepares the process, builds the main form with its
 * dialogs and runs the event loop. The command line is gathered by hand because both early exits
 * come before any application object exists. The exit status is the event loop's, or the form's
 * closing result when the loop returned 0.
 */
#include <QIcon>
#include <QScreen>
#include <cstdio>

#include "app/Application.h"
#include "app/BrowserPanel.h"
#include "app/MainWindow.h"
#include "browser/ProcessSetup.h"
#include "app/WindowCommandLine.h"
#include "browser/EngineEnvironment.h"
#include "browser/EngineWebBrowser.h"
#include "dialogs/ThumbnailDialog.h"
#include "dialogs/UserAgentsDialog.h"
#include "dialogs/WatermarkDialog.h"

using namespace vistrel;

int main(int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  if (const std::optional<QString> answer = WindowCommandLineAnswer(arguments)) {
    std::fputs(answer->toLocal8Bit().constData(), stdout);
    return 0;
  }
  if (NeedsOffscreenPlatform(QProcessEnvironment::systemEnvironment()) && !StartsRun(arguments)) {
    std::fputs(NoDisplayText().toLocal8Bit().constData(), stderr);
    return 2;
  }
  // These calls stand before the application object because Qt chooses its platform plugin while
  // that object is being constructed.
  KeepCaptureMemory();
  ChoosePlatform();
  SilenceEngineNoise();
  PrepareEngineEnvironment();
  TApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Vistrel"));
  app.setWindowIcon(QIcon(QStringLiteral(":/vistrel.svg")));
  app.setDesktopFileName(QStringLiteral("vistrel"));

  TForm1 form1(QCoreApplication::applicationDirPath(), QCoreApplication::arguments().mid(1),
               [](TBrowserPanel& panel) { return std::make_unique<TWebBrowser>(&panel); });
  auto* form2 = new TForm2(&form1);
  auto* form3 = new TForm3(&form1);
  auto* form4 = new TForm4(&form1);
  form1.AttachDialogs(form2, form3, form4);

  // Centres the form: an available area of 1920x1040 at the origin and a form of 800x600 give
  // (959, 519) - (399, 299) = (560, 220).
  form1.move(form1.screen()->availableGeometry().center() - form1.rect().center());
  form1.show();
  const int status = app.exec();
  const int ending = form1.EndProgram();
  return status != 0 ? status : ending;
}
