#include "page/ConsentStep.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <utility>

namespace vistrel {

namespace {

// How often the rules engine's progress is read while it works.
constexpr int kPollMs = 50;

}  // namespace

QString ConsentOutcomeName(TConsentOutcome outcome) {
  switch (outcome) {
    case TConsentOutcome::NotLooked: return {};
    case TConsentOutcome::None: return QStringLiteral("none");
    case TConsentOutcome::Rejected: return QStringLiteral("rejected");
    case TConsentOutcome::Hidden: return QStringLiteral("hidden");
    case TConsentOutcome::Failed: return QStringLiteral("failed");
  }
  return {};
}

template <typename Handler>
auto TConsentStep::Guard(Handler handler) {
  return [self = QPointer<TConsentStep>(this), generation = generation_,
          handler = std::move(handler)](auto&&... args) {
    if (self && self->generation_ == generation && self->done_) handler(args...);
  };
}

TConsentStep::TConsentStep(IAsyncPage& page) : page_(page) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (done_) Poll();
  });
}

void TConsentStep::Start(TConsentMode mode, qint64 budgetMs, TDoneHandler done) {
  ++generation_;
  mode_ = mode;
  budgetMs_ = budgetMs;
  done_ = std::move(done);
  popupFound_ = false;
  clock_.start();
  const QString& rules = ConsentRulesScript(mode);
  if (rules.isEmpty()) {
    Fallback(false);
    return;
  }
  page_.Evaluate(rules, Guard([this](const QVariant&, bool ok) {
                   if (ok) {
                     Poll();
                   } else {
                     Fallback(false);
                   }
                 }));
}

void TConsentStep::Abandon() {
  ++generation_;
  done_ = nullptr;
  timer_.stop();
}

void TConsentStep::Poll() {
  page_.Evaluate(ConsentStateScript(), Guard([this](const QVariant& json, bool ok) {
                   if (ok) {
                     ReadState(json);
                   } else {
                     Finish(TConsentOutcome::Failed);
                   }
                 }));
}

void TConsentStep::ReadState(const QVariant& json) {
  const QJsonObject state = QJsonDocument::fromJson(json.toString().toUtf8()).object();
  const QString lifecycle = state.value(QLatin1String("lifecycle")).toString();
  popupFound_ = popupFound_ || !state.value(QLatin1String("popup")).toString().isEmpty();
  if (mode_ == TConsentMode::Reject && state.value(QLatin1String("done")).toBool()) {
    if (state.value(QLatin1String("cosmetic")).toBool()) {
      Fallback(true);  // a rule that only hides: its backdrop and scrolling are ours to mend
    } else {
      Finish(TConsentOutcome::Rejected);
    }
  } else if (lifecycle == QLatin1String("nothingDetected") ||
             lifecycle == QLatin1String("optOutFailed") ||
             (mode_ == TConsentMode::Hide && popupFound_) || clock_.elapsed() >= budgetMs_) {
    Fallback(popupFound_);
  } else {
    timer_.start(kPollMs);
  }
}

void TConsentStep::Fallback(bool found) {
  page_.Evaluate(GenericConsentScript(found), Guard([this, found](const QVariant& hidden, bool ok) {
                   if (!ok) {
                     Finish(TConsentOutcome::Failed);
                   } else if (found || hidden.toInt() > 0) {
                     Finish(TConsentOutcome::Hidden);
                   } else {
                     Finish(TConsentOutcome::None);
                   }
                 }));
}

void TConsentStep::Finish(TConsentOutcome outcome) {
  TDoneHandler done = std::exchange(done_, nullptr);
  ++generation_;
  done(outcome);
}

}  // namespace vistrel
