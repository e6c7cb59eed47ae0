#pragma once

#include <QSize>
#include <QtGlobal>
#include <deque>
#include <functional>
#include <map>

namespace vistrel {

// What the program itself takes for a page drawn at a size: the engine's frames, the picture as
// drawn and as shaped. Measured on the built-in engine (8192 x 4096: 1.1 GB more than a small
// page); the system Chromium's pictures take a third of it here, its frames being elsewhere.
inline constexpr qint64 kDrawBytesPerPixel = 32;
qint64 DrawBytes(QSize size);

// The memory the pages of a run may take in the program for their pictures. Each holder (an
// entry under way, then its picture on the way to its file) asks for the bytes of the size it
// grows to; it is let through at once when that fits beside what the others hold, or when no
// other holds anything (a picture larger than the whole budget still goes, alone), and else
// waits, first come first served, until enough is given back. When all that hold a share wait
// to grow, the first goes on beside the others' smaller shares: none of them could give back.
class TCaptureBudget {
 public:
  using TGranted = std::function<void()>;

  explicit TCaptureBudget(qint64 bytes) : bytes_(bytes) {}

  // holder's share becomes bytes (a share never shrinks here). True: it may go on now; false:
  // later is called once it may.
  bool Ask(int holder, qint64 bytes, TGranted later);
  // Everything holder holds or waits for is given back.
  void GiveBack(int holder);

  qint64 Held() const { return held_; }

 private:
  struct TWaiting {
    int holder;
    qint64 bytes;
    TGranted granted;
  };
  bool Fits(int holder, qint64 bytes) const;
  bool OthersAllWait(int holder) const;
  void Take(int holder, qint64 bytes);
  void LetWaitersIn();

  const qint64 bytes_;
  qint64 held_ = 0;
  std::map<int, qint64> shares_;
  std::deque<TWaiting> waiting_;
};

}  // namespace vistrel
