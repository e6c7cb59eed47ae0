#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <utility>

#include "page/AsyncPage.h"

namespace vistrel {

// One thing done to a page that has loaded, before it is drawn: a script run once in the page,
// then, when Until is given, a check run again and again until it answers true.
struct TPreparation {
  TPreparation() = default;
  TPreparation(QString name, QString script, QString until, bool mustFinish, QString onlyIf = {})
      : Name(std::move(name)),
        Script(std::move(script)),
        Until(std::move(until)),
        MustFinish(mustFinish),
        OnlyIf(std::move(onlyIf)) {}

  QString Name;    // its answer is kept under this name; the failure reason when it must finish
  QString Script;  // run once; its answer is kept; empty: nothing is run
  QString Until;   // empty: done once Script has answered
  // When Until never answered true in the time left, the page is not good; otherwise it is drawn
  // as it stands.
  bool MustFinish = false;
  // When given, the name of an earlier step: this one runs only when that one answered true.
  QString OnlyIf;
};

using TPreparations = QList<TPreparation>;

// What came of a page's preparations.
struct TPrepared {
  QString Unfinished;   // the name of a preparation that had to finish and did not; else empty
  QVariantMap Answers;  // each preparation's last answer (of Until when given), by name
};

// Runs a page's preparations one after the other, each started once the one before is over, all
// within a time budget; a script that throws or a page that stops answering ends only its own
// step. Answers come from the event loop, so Start returns at once.
class TPreparer : public QObject {
 public:
  using TDoneHandler = std::function<void(TPrepared prepared)>;

  explicit TPreparer(IAsyncPage& page);

  // Runs steps; done is called once, later, from the event loop. A check that waits stops when
  // budgetMs have passed since the start.
  void Start(const TPreparations& steps, qint64 budgetMs, TDoneHandler done);
  // Drops the preparations under way; their done is never called.
  void Abandon();

  // How often a step's Until is asked again.
  static constexpr int kCheckMs = 50;

 private:
  template <typename Handler>
  auto Guard(Handler handler);
  void RunStep();
  void Check();
  void NextStep();

  IAsyncPage& page_;
  TPreparations steps_;
  qsizetype index_ = 0;
  qint64 budgetMs_ = 0;
  TDoneHandler done_;
  TPrepared prepared_;
  quint64 generation_ = 0;
  QTimer timer_;
  QElapsedTimer clock_;
};

}  // namespace vistrel
