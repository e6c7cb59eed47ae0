/*
 * Builds the record of one navigation out of the DevTools events of a page's session. Reset
 * empties the record, and OnEvent then sorts each event by name and adds what it tells.
 * documentUrl_ carries the main document's address from one request event to the next, which is
 * how redirects come to be listed.
 */
#include "chromium/ChromiumFacts.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace vistrel {

namespace {

bool IsMainDocument(const QJsonObject& params, const QString& mainFrame) {
  return params.value("type").toString() == QLatin1String("Document") &&
         params.value("frameId").toString() == mainFrame;
}

QStringList Texts(const QJsonArray& array) {
  QStringList texts;
  for (const QJsonValue& item : array) texts << item.toString();
  return texts;
}

// A console.error call's arguments as the console shows them.
QString ConsoleText(const QJsonArray& args) {
  QStringList parts;
  for (const QJsonValue& arg : args) {
    const QJsonObject object = arg.toObject();
    const QJsonValue value = object.value("value");
    if (value.isString()) {
      parts << value.toString();
    } else if (!value.isUndefined()) {
      // QJsonDocument takes only an object or an array at its top, so the value is wrapped in an
      // array and the brackets are cut off again: true becomes [true] and then true.
      parts << QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))
                   .mid(1)
                   .chopped(1);
    } else {
      // Without a value, as for undefined or a function, the description is shown, or failing that
      // the type.
      parts << object.value("description").toString(object.value("type").toString());
    }
  }
  return parts.join(u' ');
}

QString ExceptionText(const QJsonObject& details) {
  const QString description =
      details.value("exception").toObject().value("description").toString();
  // Falls back to the general text where the thrown value brings no description.
  return description.isEmpty() ? details.value("text").toString() : description;
}

}  // namespace

void TChromiumFacts::Reset() {
  facts_ = TPageFacts();
  facts_.Engine = QStringLiteral("chromium");
  facts_.Requests = 0;
  facts_.BytesReceived = 0;
  facts_.ConsoleErrors = 0;
  documentUrl_.clear();
}

void TChromiumFacts::OnEvent(const QString& method, const QJsonObject& params,
                             const QString& mainFrame) {
  if (method == QLatin1String("Network.requestWillBeSent")) {
    // A redirect goes on under the same request.
    if (!params.contains("redirectResponse")) ++facts_.Requests;
    // Looked at for redirects too, though they are not counted: a document sent from A to B to C
    // is one request but three calls.
    if (IsMainDocument(params, mainFrame)) DocumentRequested(params);
  } else if (method == QLatin1String("Network.responseReceived")) {
    if (IsMainDocument(params, mainFrame)) DocumentResponded(params.value("response").toObject());
  } else if (method == QLatin1String("Network.loadingFinished")) {
    // Added once a request has finished, so one that fails or is still under way adds nothing.
    facts_.BytesReceived += static_cast<qint64>(params.value("encodedDataLength").toDouble());
  } else if (method == QLatin1String("Runtime.consoleAPICalled")) {
    if (params.value("type").toString() == QLatin1String("error"))
      facts_.AddConsoleError(ConsoleText(params.value("args").toArray()));
  } else if (method == QLatin1String("Runtime.exceptionThrown")) {
    facts_.AddConsoleError(ExceptionText(params.value("exceptionDetails").toObject()));
  } else if (method == QLatin1String("Log.entryAdded")) {
    const QJsonObject entry = params.value("entry").toObject();
    if (entry.value("level").toString() == QLatin1String("error"))
      facts_.AddConsoleError(entry.value("text").toString());
  }
}

// Every address but the last that the main document was asked for is one it was sent on from.
void TChromiumFacts::DocumentRequested(const QJsonObject& params) {
  // For A, B, C in turn, Redirects ends as A, B and documentUrl_ as C; the first request finds
  // documentUrl_ empty after Reset and adds nothing.
  if (!documentUrl_.isEmpty()) facts_.Redirects << documentUrl_;
  documentUrl_ = params.value("request").toObject().value("url").toString();
}

void TChromiumFacts::DocumentResponded(const QJsonObject& response) {
  facts_.HttpStatus = response.value("status").toInt();
  facts_.ContentType = response.value("mimeType").toString();
  // Names in lower case, as HTTP/2 sends them: one way to ask for a header in every record.
  facts_.Headers = QJsonObject();
  // Names differing only in case fall together here, and the later one replaces the earlier.
  const QJsonObject headers = response.value("headers").toObject();
  for (auto header = headers.begin(); header != headers.end(); ++header)
    facts_.Headers.insert(header.key().toLower(), header.value());
  facts_.ServerIp = response.value("remoteIPAddress").toString();
  const QJsonObject tls = response.value("securityDetails").toObject();
  facts_.TlsProtocol = tls.value("protocol").toString();
  facts_.TlsSubject = tls.value("subjectName").toString();
  facts_.TlsIssuer = tls.value("issuer").toString();
  facts_.TlsNames = Texts(tls.value("sanList").toArray());
  // Without the test for validTo, a response with no certificate would read as 0 seconds and be
  // dated 1970-01-01T00:00:00Z rather than left empty.
  facts_.TlsExpires =
      tls.contains("validTo")
          ? QDateTime::fromSecsSinceEpoch(static_cast<qint64>(tls.value("validTo").toDouble()),
                                          Qt::UTC)
                .toString(Qt::ISODate)
          : QString();
}

}  // namespace vistrel
