#pragma once

#include <QByteArray>
#include <QList>
#include <QUrlQuery>
#include <utility>
#include <vector>

namespace vistrel::fixture {

// What a route answers: nothing at all (the client waits forever), a response after a pause,
// or a head followed by body repeated without end, as fast as the client takes it.
struct Response {
  bool never = false;
  int delayMs = 0;
  int status = 200;
  QByteArray contentType = "text/html; charset=utf-8";
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
  bool endless = false;  // body is the first piece; the same follows it forever
};

struct Request {
  QByteArray method;
  QByteArray target;  // path and query as sent
  QString path;       // decoded
  QUrlQuery query;
  QByteArray userAgent;
};

// The built-in test pages; false when path is none of them.
bool AnswerTestRoute(const Request& request, Response& response);

// The colours of the bands of /tall, top to bottom, repeating: 0xRRGGBB.
inline constexpr unsigned kBandColours[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00,
                                            0xff00ff, 0x00ffff, 0x000000, 0x808080};

}  // namespace vistrel::fixture
