#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <functional>
#include <vector>

#include "browser/ScriptCalls.h"
#include "core/Bitmap.h"

class QWebEngineView;

namespace vistrel {

// When a view was last resized: a fresh size takes the renderer a moment to settle.
class TResizeClock final : public QObject {
 public:
  explicit TResizeClock(QObject& view);
  qint64 LastResizeMs() const { return lastResizeMs_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  qint64 lastResizeMs_ = 0;
};

// Draws the whole viewport of a view without waiting: once the resize has settled, the page's
// layout has the view's size and the page has presented frames of it (under load the renderer
// can lag the widget by several frames, so the size is checked in the page itself), the view is
// grabbed until grabs a frame apart agree (three in a row for a large frame): a compositor under
// load presents frames whose tiles are not rasterized yet, drawn blank. Viewports larger than one
// frame are drawn in parts: the view shrinks to an equal part, the page scrolls under it part by
// part with its scroll bars hidden, and the frames are joined; everything is put back. The document
// keeps at least the whole viewport's size, so the page's background below short content is
// scrolled to and drawn rather than made up from its last row. A page that cannot run scripts, or
// stops answering on the way, is drawn as it stands in one frame.
//
// The picture is handed to done from the event loop, never from inside Start, and not at all
// once this object is gone.
class TViewDraw final : public QObject {
 public:
  using TRunScript = std::function<void(const QString& script, TScriptCalls::TDone done)>;
  using TDone = std::function<void(TBitmap picture)>;

  // run: runs a script in the page, answering ok false when it cannot; canScript: whether the
  // page can run scripts now.
  TViewDraw(QWebEngineView& view, const TResizeClock& clock, TRunScript run,
            std::function<bool()> canScript);

  // Draws the view at its current size into target, which has that size. A zoomed view draws
  // the page's CSS pixels at the zoom.
  void Start(TBitmap target, TDone done);

 private:
  void Begin();
  void DrawWhole();
  void DrawNextPart();
  void EndParts(std::function<void()> next);
  void Finish();

  // Continues once the page has presented two frames of the view's size, or could not say so
  // within a second.
  void AwaitFrame(std::function<void()> next);
  void PollFrame(int token, qint64 deadline, std::function<void()> next);
  // Grabs the view until grabs a frame apart agree, a few times at most.
  void GrabSteady(std::function<void(TBitmap frame)> next);
  // agreed: how many grabs in a row so far equalled the one before.
  void GrabAgain(QImage previous, int agreed, int attempts,
                 std::function<void(TBitmap frame)> next);
  QImage Grab() const;
  // The view's pixels and the page's CSS pixels, which differ by its zoom.
  QSize InCss(QSize device) const;
  QPoint InCss(QPoint device) const;
  QPoint InDevice(QPoint css) const;

  // Runs script; answer is dropped when this object is gone.
  void Run(const QString& script, TScriptCalls::TDone answer);
  void After(int milliseconds, std::function<void()> next);

  QWebEngineView& view_;
  const TResizeClock& clock_;
  TRunScript run_;
  std::function<bool()> canScript_;
  TBitmap target_;
  TDone done_;
  QSize viewport_;  // the view's pixels
  double zoom_ = 1;
  QSize part_;
  QPoint origin_;
  std::vector<QPoint> offsets_;
  std::size_t nextPart_ = 0;
  int agreementsNeeded_ = 1;
};

}  // namespace vistrel
