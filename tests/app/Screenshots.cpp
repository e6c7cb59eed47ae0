// Saves a picture of the main window and of each dialog into a folder, headless:
//   vistrel_screenshots FOLDER [URL]
// With a URL the real engine loads it and the preview shows its grabbed thumbnail; without one
// the browser is scripted and the preview shows a drawn stand-in.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include "ScriptedBrowser.h"
#include "app/BrowserPanel.h"
#include "app/MainWindow.h"
#include "browser/EngineEnvironment.h"
#include "browser/EngineWebBrowser.h"
#include "dialogs/RunSettingsDialog.h"
#include "dialogs/ThumbnailDialog.h"
#include "dialogs/UserAgentsDialog.h"
#include "dialogs/WatermarkDialog.h"
#include "imaging/QtImage.h"
#include "settings/AppFolder.h"

using namespace vistrel;

namespace {

// Serves as the program folder for both the settings environment and the main window, so the paths
// shown do not depend on where the tool is run.
const QString kProgramFolder = QStringLiteral("/opt/vistrel");

// Returns false if the picture cannot be written, for instance because the folder does not exist;
// it is not created here. The window stays open afterwards.
bool Save(QWidget& window, const QDir& folder, const QString& name) {
  window.show();
  // Lets the pending show and layout events run before the window is grabbed.
  QApplication::processEvents();
  return window.grab().save(folder.filePath(name));
}

// A stand-in thumbnail: a page header, text lines and a picture.
TPngImage DrawnThumbnail() {
  QImage image(598, 398, QImage::Format_RGB32);
  // A new QImage has undefined pixels, so the whole area is filled before anything is drawn on it.
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.fillRect(0, 0, 598, 48, QColor(0x2b, 0x57, 0x9a));
  painter.fillRect(24, 80, 300, 14, QColor(0x40, 0x40, 0x40));
  for (int line = 0; line < 8; ++line) {
    // The widths repeat as 300, 260 and 220, and the tops run from 120 to 274 in steps of 22.
    painter.fillRect(24, 120 + line * 22, 300 - (line % 3) * 40, 8, QColor(0xa0, 0xa0, 0xa0));
  }
  painter.fillRect(360, 80, 210, 160, QColor(0xe0, 0xa0, 0x40));
  painter.end();
  TPngImage png;
  png.Assign(FromQImage(image));
  return png;
}

// Grabs the page now shown through "Grab Thumbnail" and saves the preview it opens.
bool SaveRealPreview(TForm1& form1, TForm2& form2, const QDir& folder) {
  bool saved = false;
  auto* poll = new QTimer(&form1);
  // Runs while Button6Click is still busy with the open preview. Ticks before the dialog is
  // visible do nothing; the first one after that stops the timer, takes the picture and closes the
  // dialog, as nobody is there to do it.
  QObject::connect(poll, &QTimer::timeout, [&, poll] {
    if (!form2.isVisible()) return;
    poll->stop();
    saved = form2.grab().save(folder.filePath(QStringLiteral("thumbnail-dialog.png")));
    form2.accept();
  });
  // Has to be started before the click, because the next line does not return until the preview is
  // closed.
  poll->start(20);
  form1.Button6Click();
  return saved;
}

}  // namespace

int main(int argc, char* argv[]) {
  const QString url = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  // Comes before QApplication is constructed, and only when the real engine will be used.
  if (!url.isEmpty()) PrepareEngineEnvironment();
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Vistrel"));
  const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
  // Keeps the settings file away from the user's own. It is declared before the windows and so is
  // removed only after they are gone.
  QTemporaryDir settings;
  SetAppEnvironmentForTests({{QStringLiteral("-config"), settings.filePath("vistrel.ini")},
                             kProgramFolder,
                             settings.path()});

  // The factory holds url by reference, which is fine because url outlives form1.
  TForm1 form1(kProgramFolder, {}, [&url](TBrowserPanel& panel) -> std::unique_ptr<IWebBrowser> {
    if (url.isEmpty()) return std::make_unique<testing::ScriptedBrowser>();
    return std::make_unique<TWebBrowser>(&panel);
  });
  // The dialogs get form1 as their parent, which deletes them, so there is no delete here.
  auto* form2 = new TForm2(&form1);
  auto* form3 = new TForm3(&form1);
  auto* form4 = new TForm4(&form1);
  form1.AttachDialogs(form2, form3, form4);

  form1.show();
  form1.RadioButton2->setChecked(true);
  form1.Edit7->setText(url.isEmpty() ? QStringLiteral("example.com") : url);
  // The address must be in Edit7 before this click, and the click comes before the main window's
  // picture.
  if (!url.isEmpty()) form1.Button5Click();
  bool saved = Save(form1, folder, QStringLiteral("main-window.png"));
  if (url.isEmpty()) {
    form2->AssignPicture(DrawnThumbnail());
    saved = saved && Save(*form2, folder, QStringLiteral("thumbnail-dialog.png"));
  } else {
    saved = saved && SaveRealPreview(form1, *form2, folder);
  }
  TWatermarkSettings watermark;
  watermark.File = kProgramFolder + QStringLiteral("/logo.png");
  form3->Fill(watermark);
  form4->Memo1->setPlainText(
      QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko)\n"
                     "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:109.0) Gecko/20100101\n"));
  TRunSettingsDialog options(&form1);
  TSettings fast;
  fast.PagesAtOnce = 4;
  fast.WaitMode = 1;
  options.Fill(fast);
  // The chain stops at the first failure: later pictures are not taken and the exit code is 1.
  saved = saved && Save(*form3, folder, QStringLiteral("watermark-dialog.png")) &&
          Save(*form4, folder, QStringLiteral("user-agents-dialog.png")) &&
          Save(options, folder, QStringLiteral("options-dialog.png"));
  return saved ? 0 : 1;
}
