#include <malloc.h>

#include <QScreen>

#include "app/Application.h"
#include "app/BrowserPanel.h"
#include "app/MainWindow.h"
#include "browser/EngineEnvironment.h"
#include "browser/EngineWebBrowser.h"
#include "chromium/ChromiumWebBrowser.h"
#include "dialogs/ThumbnailDialog.h"
#include "dialogs/UserAgentsDialog.h"
#include "dialogs/WatermarkDialog.h"

using namespace vistrel;

int main(int argc, char* argv[]) {
  // Keep freed capture bitmaps in the heap, not handed back to the kernel and refaulted per page.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  PrepareEngineEnvironment();
  TApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Vistrel"));

  TForm1 form1(QCoreApplication::applicationDirPath(), QCoreApplication::arguments().mid(1),
               [](TBrowserPanel& panel) { return std::make_unique<TWebBrowser>(&panel); });
  auto* form2 = new TForm2(&form1);
  auto* form3 = new TForm3(&form1);
  auto* form4 = new TForm4(&form1);
  form1.AttachDialogs(form2, form3, form4);
  form1.SetChromiumFactory(
      [](IBrowserPanel& panel) { return std::make_unique<TChromiumBrowser>(panel); });

  form1.move(form1.screen()->availableGeometry().center() - form1.rect().center());
  form1.show();
  const int status = app.exec();
  return status != 0 ? status : form1.ExitCode();
}
