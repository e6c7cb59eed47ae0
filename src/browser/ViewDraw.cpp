#include "browser/ViewDraw.h"

#include <QDateTime>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWebEngineView>
#include <algorithm>

#include "browser/FrameTiles.h"
#include "browser/PageScripts.h"
#include "imaging/QtImage.h"

namespace vistrel {

namespace {

constexpr qint64 kResizeSettleMs = 300;
constexpr qint64 kFrameTimeoutMs = 1000;
constexpr int kFramePollMs = 16;
// Grabs after the first before the last one is taken as it stands. A frame that is still being
// rasterized fills in within a few frames even on a loaded machine.
constexpr int kSteadyAttempts = 6;
// A frame this large takes the raster threads of a loaded machine several frames: two grabs
// that agree may both come before it filled in, so it takes three.
constexpr qint64 kLargeFramePixels = 4 << 20;

qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Tokens tell this draw's frames from those an earlier draw may still be waiting for.
int NextFrameToken() {
  static int token = 0;
  return ++token;
}

}  // namespace

TResizeClock::TResizeClock(QObject& view) { view.installEventFilter(this); }

bool TResizeClock::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) lastResizeMs_ = NowMs();
  return QObject::eventFilter(watched, event);
}

TViewDraw::TViewDraw(QWebEngineView& view, const TResizeClock& clock, TRunScript run,
                     std::function<bool()> canScript)
    : view_(view), clock_(clock), run_(std::move(run)), canScript_(std::move(canScript)) {}

void TViewDraw::Start(TBitmap target, TDone done) {
  target_ = std::move(target);
  done_ = std::move(done);
  viewport_ = view_.size();
  zoom_ = view_.zoomFactor();
  const qint64 sinceResize = NowMs() - clock_.LastResizeMs();
  After(static_cast<int>(std::clamp<qint64>(kResizeSettleMs - sinceResize, 0, kResizeSettleMs)),
        [this] { Begin(); });
}

void TViewDraw::Begin() {
  part_ = FramePartSize(viewport_, kMaxFrameSide);
  if (part_ == viewport_ || !canScript_()) {
    DrawWhole();
    return;
  }
  Run(PartsBeginScript(InCss(viewport_)), [this](const QVariant& answer, bool ok) {
    if (!ok) {
      DrawWhole();
      return;
    }
    origin_ = InDevice(PointFrom(answer));
    offsets_ = FrameOrigins(viewport_, part_);
    view_.resize(part_);
    DrawNextPart();
  });
}

void TViewDraw::DrawWhole() {
  AwaitFrame([this] {
    GrabSteady([this](TBitmap frame) {
      PasteFrame(target_, QRect(QPoint(0, 0), viewport_), frame, QPoint(0, 0));
      Finish();
    });
  });
}

void TViewDraw::DrawNextPart() {
  if (nextPart_ == offsets_.size()) {
    EndParts([this] { Finish(); });
    return;
  }
  const QPoint offset = offsets_[nextPart_++];
  Run(ScrollScript(InCss(origin_ + offset)), [this, offset](const QVariant& answer, bool ok) {
    if (!ok) {
      // The page stopped answering on the way: one frame of it is all there is.
      EndParts([this] { DrawWhole(); });
      return;
    }
    const QPoint shift = origin_ + offset - InDevice(PointFrom(answer));
    AwaitFrame([this, offset, shift] {
      GrabSteady([this, offset, shift](TBitmap frame) {
        PasteFrame(target_, QRect(offset, part_), frame, shift);
        DrawNextPart();
      });
    });
  });
}

void TViewDraw::EndParts(std::function<void()> next) {
  view_.resize(viewport_);
  if (!canScript_()) {
    next();
    return;
  }
  Run(ScrollScript(InCss(origin_)), [this, next](const QVariant&, bool) {
    Run(PartsEndScript(), [next](const QVariant&, bool) { next(); });
  });
}

void TViewDraw::Finish() {
  // The last thing done here: the owner may end this object in done.
  const TDone done = std::move(done_);
  done(std::move(target_));
}

void TViewDraw::AwaitFrame(std::function<void()> next) {
  if (!canScript_()) {
    next();
    return;
  }
  const int token = NextFrameToken();
  Run(FrameWaitScript(token, InCss(view_.size())), [this, token, next](const QVariant&, bool ok) {
    if (!ok) {
      next();  // not answering: the last frame it showed is what there is
      return;
    }
    PollFrame(token, NowMs() + kFrameTimeoutMs, next);
  });
}

void TViewDraw::PollFrame(int token, qint64 deadline, std::function<void()> next) {
  Run(FrameCheckScript(token), [this, token, deadline, next](const QVariant& answer, bool ok) {
    if (!ok || answer.toBool() || NowMs() >= deadline) {
      next();
      return;
    }
    After(kFramePollMs, [this, token, deadline, next] { PollFrame(token, deadline, next); });
  });
}

void TViewDraw::GrabSteady(std::function<void(TBitmap frame)> next) {
  const QSize size = view_.size();
  agreementsNeeded_ = qint64{size.width()} * size.height() > kLargeFramePixels ? 2 : 1;
  GrabAgain(Grab(), 0, 0, std::move(next));
}

void TViewDraw::GrabAgain(QImage previous, int agreed, int attempts,
                          std::function<void(TBitmap)> next) {
  // A frame apart: the page's next frames, or a frame's time when it cannot tell them.
  After(kFramePollMs, [this, previous, agreed, attempts, next] {
    AwaitFrame([this, previous, agreed, attempts, next] {
      QImage current = Grab();
      const int inARow = current == previous ? agreed + 1 : 0;
      if (inARow >= agreementsNeeded_ || attempts + 1 >= kSteadyAttempts) {
        next(FromQImage(current));
        return;
      }
      GrabAgain(std::move(current), inARow, attempts + 1, next);
    });
  });
}

QImage TViewDraw::Grab() const {
  QImage image = view_.grab().toImage();
  if (image.size() != view_.size()) image = image.scaled(view_.size());
  return image;
}

QSize TViewDraw::InCss(QSize device) const {
  return QSize(qRound(device.width() / zoom_), qRound(device.height() / zoom_));
}

QPoint TViewDraw::InCss(QPoint device) const {
  return QPoint(qRound(device.x() / zoom_), qRound(device.y() / zoom_));
}

QPoint TViewDraw::InDevice(QPoint css) const {
  return QPoint(qRound(css.x() * zoom_), qRound(css.y() * zoom_));
}

void TViewDraw::Run(const QString& script, TScriptCalls::TDone answer) {
  run_(script, [self = QPointer<TViewDraw>(this), answer](const QVariant& value, bool ok) {
    if (self) answer(value, ok);
  });
}

void TViewDraw::After(int milliseconds, std::function<void()> next) {
  QTimer::singleShot(milliseconds, this, std::move(next));
}

}  // namespace vistrel
