/*
 * Walks a list of steps by callbacks instead of a loop: NextStep picks a step, RunStep evaluates
 * its script, Check asks its condition, and the timer leads back to Check until the step is over.
 * The position, the answers and the done handler are members shared by these callbacks, so each
 * run has a generation number that tells its callbacks from those of an earlier run.
 */
#include "run/Preparation.h"

#include <QPointer>
#include <utility>

namespace vistrel {

TPreparer::TPreparer(IAsyncPage& page) : page_(page) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { Check(); });
}

template <typename Handler>
auto TPreparer::Guard(Handler handler) {
  // The generation is copied when the callback is made, so an answer that arrives after a restart,
  // an Abandon or the end of the run is dropped. The QPointer turns null once the preparer is
  // destroyed.
  return [self = QPointer<TPreparer>(this), generation = generation_,
          handler = std::move(handler)](auto&&... args) {
    if (self && self->generation_ == generation && self->done_) handler(args...);
  };
}

void TPreparer::Start(const TPreparations& steps, qint64 budgetMs, TDoneHandler done) {
  ++generation_;
  steps_ = steps;
  // NextStep increments first, so the first step is 0.
  index_ = -1;
  budgetMs_ = budgetMs;
  done_ = std::move(done);
  prepared_ = TPrepared();
  clock_.start();
  // Never from inside Start, even with nothing to do.
  QMetaObject::invokeMethod(this, Guard([this] { NextStep(); }), Qt::QueuedConnection);
}

void TPreparer::Abandon() {
  ++generation_;
  done_ = nullptr;
  // The timer's callback does not go through Guard, so a new generation alone would not hold it
  // back.
  timer_.stop();
}

void TPreparer::NextStep() {
  if (++index_ >= steps_.size()) {
    // The handler is taken out of the member before it is called, so that it may call Start again
    // without its new handler being cleared afterwards.
    TDoneHandler done = std::exchange(done_, nullptr);
    ++generation_;
    done(std::move(prepared_));
    return;
  }
  RunStep();
}

void TPreparer::RunStep() {
  const TPreparation& step = steps_.at(index_);
  // A step that was skipped or failed left no answer, which reads as false here.
  if (!step.OnlyIf.isEmpty() && !prepared_.Answers.value(step.OnlyIf).toBool()) {
    NextStep();
    return;
  }
  if (step.Script.isEmpty()) {
    Check();
    return;
  }
  page_.Evaluate(step.Script, Guard([this](const QVariant& answer, bool ok) {
                   const TPreparation& step = steps_.at(index_);
                   if (ok) prepared_.Answers.insert(step.Name, answer);
                   Check();
                 }));
}

void TPreparer::Check() {
  const TPreparation& step = steps_.at(index_);
  if (step.Until.isEmpty()) {
    NextStep();
    return;
  }
  page_.Evaluate(step.Until, Guard([this](const QVariant& answer, bool ok) {
                   const TPreparation& step = steps_.at(index_);
                   if (ok) prepared_.Answers.insert(step.Name, answer);
                   // The next check must fall inside the budget: with 1000 ms, a false answer at
                   // 940 ms leads to another check, one at 950 ms ends the step.
                   const bool done = ok && answer.toBool();
                   // A check that throws never comes true.
                   if (!done && ok && clock_.elapsed() + kCheckMs < budgetMs_) {
                     timer_.start(kCheckMs);
                     return;
                   }
                   // The first such name is kept, and the steps after it still run.
                   if (!done && step.MustFinish && prepared_.Unfinished.isEmpty())
                     prepared_.Unfinished = step.Name;
                   NextStep();
                 }));
}

}  // namespace vistrel
