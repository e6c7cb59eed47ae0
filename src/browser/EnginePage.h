#pragma once

#include <QWebEnginePage>
#include <functional>

namespace vistrel {

// A page that never waits for a person: no window or pop-up is opened (a script's window.open
// gets none at all), script dialogs are answered at once without showing anything (confirm and
// the leave-page question with yes, prompt with cancel), no file is chosen, certificate errors,
// logins, client certificates, permissions and full screen are refused, and console messages
// are dropped but for errors, which are told.
class TEnginePage final : public QWebEnginePage {
 public:
  explicit TEnginePage(QWebEngineProfile* profile);

  std::function<void(const QString& message)> OnConsoleError;

 protected:
  QWebEnginePage* createWindow(WebWindowType type) override;
  QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                          const QStringList& acceptedMimeTypes) override;
  void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
  bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
  bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                        QString* result) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                int lineNumber, const QString& sourceID) override;
};

}  // namespace vistrel
