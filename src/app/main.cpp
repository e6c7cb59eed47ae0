#include <QScreen>

#include "app/Application.h"
#include "app/BrowserPanel.h"
#include "app/MainWindow.h"
#include "browser/EngineEnvironment.h"
#include "browser/EngineWebBrowser.h"
#include "dialogs/ThumbnailDialog.h"
#include "dialogs/UserAgentsDialog.h"
#include "dialogs/WatermarkDialog.h"

using namespace vistrel;

int main(int argc, char* argv[]) {
  PrepareEngineEnvironment();
  TApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Vistrel"));

  TForm1 form1(QCoreApplication::applicationDirPath(), QCoreApplication::arguments().mid(1),
               [](TBrowserPanel& panel) { return std::make_unique<TWebBrowser>(&panel); });
  auto* form2 = new TForm2(&form1);
  auto* form3 = new TForm3(&form1);
  auto* form4 = new TForm4(&form1);
  form1.AttachDialogs(form2, form3, form4);

  form1.move(form1.screen()->availableGeometry().center() - form1.rect().center());
  form1.show();
  return app.exec();
}
