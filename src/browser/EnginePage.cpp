#include "browser/EnginePage.h"

#include <QAuthenticator>
#include <QNetworkProxy>
#include <QWebEngineCertificateError>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineQuotaRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>

namespace vistrel {

TEnginePage::TEnginePage(QWebEngineProfile* profile) : QWebEnginePage(profile) {
  // A script's window.open is refused in the page itself. Each one that got as far as
  // createWindow cost a window made and dropped by the engine, and a page opening them without
  // end left too little time to answer our scripts, failing on some runs and not on others.
  settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  connect(this, &QWebEnginePage::certificateError, this,
          [](QWebEngineCertificateError error) { error.rejectCertificate(); });
  connect(this, &QWebEnginePage::authenticationRequired, this,
          [](const QUrl&, QAuthenticator* login) { *login = QAuthenticator(); });
  connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
          [](const QUrl&, QAuthenticator* login, const QString& proxyHost) {
            const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
            if (proxy.hostName() != proxyHost || proxy.user().isEmpty()) {
              *login = QAuthenticator();
              return;
            }
            login->setUser(proxy.user());
            login->setPassword(proxy.password());
          });
  connect(this, &QWebEnginePage::selectClientCertificate, this,
          [](QWebEngineClientCertificateSelection selection) { selection.selectNone(); });
  connect(this, &QWebEnginePage::featurePermissionRequested, this,
          [this](const QUrl& origin, Feature feature) {
            setFeaturePermission(origin, feature, PermissionDeniedByUser);
          });
  connect(this, &QWebEnginePage::fullScreenRequested, this,
          [](QWebEngineFullScreenRequest request) { request.reject(); });
  connect(this, &QWebEnginePage::quotaRequested, this,
          [](QWebEngineQuotaRequest request) { request.reject(); });
  connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
          [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
  connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
          [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
}

QWebEnginePage* TEnginePage::createWindow(WebWindowType) { return nullptr; }

QStringList TEnginePage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) {
  return {};
}

void TEnginePage::javaScriptAlert(const QUrl&, const QString&) {}

bool TEnginePage::javaScriptConfirm(const QUrl&, const QString&) { return true; }

bool TEnginePage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) {
  return false;
}

void TEnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                           const QString& message, int, const QString&) {
  if (level == ErrorMessageLevel && OnConsoleError) OnConsoleError(message);
}

}  // namespace vistrel
