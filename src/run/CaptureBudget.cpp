#include "run/CaptureBudget.h"

#include <algorithm>
#include <utility>

namespace vistrel {

qint64 DrawBytes(QSize size) {
  return qint64{std::max(size.width(), 0)} * std::max(size.height(), 0) * kDrawBytesPerPixel;
}

bool TCaptureBudget::Fits(int holder, qint64 bytes) const {
  const auto own = shares_.find(holder);
  const qint64 ownBytes = own == shares_.end() ? 0 : own->second;
  const qint64 others = held_ - ownBytes;
  return others == 0 || others + std::max(bytes, ownBytes) <= bytes_ || OthersAllWait(holder);
}

// When every other holder waits to grow too, none of them can give back before one goes on.
bool TCaptureBudget::OthersAllWait(int holder) const {
  return std::all_of(shares_.begin(), shares_.end(), [this, holder](const auto& share) {
    return share.first == holder ||
           std::any_of(waiting_.begin(), waiting_.end(),
                       [&share](const TWaiting& waiting) { return waiting.holder == share.first; });
  });
}

void TCaptureBudget::Take(int holder, qint64 bytes) {
  qint64& share = shares_[holder];
  if (bytes > share) {
    held_ += bytes - share;
    share = bytes;
  }
}

bool TCaptureBudget::Ask(int holder, qint64 bytes, TGranted later) {
  const auto own = shares_.find(holder);
  // Behind the ones already waiting, so that a large picture is not passed over for ever; what
  // a holder has already got it keeps.
  if ((own != shares_.end() && bytes <= own->second) || (waiting_.empty() && Fits(holder, bytes))) {
    Take(holder, bytes);
    return true;
  }
  waiting_.push_back({holder, bytes, std::move(later)});
  LetWaitersIn();
  return false;
}

void TCaptureBudget::GiveBack(int holder) {
  if (const auto share = shares_.find(holder); share != shares_.end()) {
    held_ -= share->second;
    shares_.erase(share);
  }
  std::erase_if(waiting_, [holder](const TWaiting& waiting) { return waiting.holder == holder; });
  LetWaitersIn();
}

void TCaptureBudget::LetWaitersIn() {
  while (!waiting_.empty() && Fits(waiting_.front().holder, waiting_.front().bytes)) {
    TWaiting next = std::move(waiting_.front());
    waiting_.pop_front();
    Take(next.holder, next.bytes);
    next.granted();
  }
}

}  // namespace vistrel
