#pragma once

#include <QJsonObject>
#include <QString>

#include "page/PageFacts.h"

namespace vistrel {

// What the events of a page's session tell about the page since its navigation began: the main
// document's way through redirects and its final response (status, type, headers, address,
// certificate), the requests made and bytes received, and the console's errors.
class TChromiumFacts {
 public:
  // A navigation begins.
  void Reset();
  // mainFrame: the page's main frame, whose documents are the page's.
  void OnEvent(const QString& method, const QJsonObject& params, const QString& mainFrame);
  const TPageFacts& Facts() const { return facts_; }

 private:
  void DocumentRequested(const QJsonObject& params);
  void DocumentResponded(const QJsonObject& response);

  TPageFacts facts_;
  QString documentUrl_;  // the main document's latest address
};

}  // namespace vistrel
