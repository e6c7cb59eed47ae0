// A page's preparations on a scripted page: their order, their answers, checks that wait, and
// what a check that never comes true does to the page.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <optional>

#include "ScriptedAsyncPage.h"
#include "run/PageFlow.h"
#include "run/PagePreparations.h"
#include "run/Preparation.h"

namespace vistrel {
namespace {

using testing::AsyncPageWorld;
using testing::ScriptedAsyncPage;

constexpr qint64 kLongBudgetMs = 60000;

// Runs the steps to their end and gives back what they answered. The answer comes from the event
// loop into a local variable, so the loop is turned here until it has arrived; returning earlier
// would leave the callback with a dangling reference.
TPrepared PrepareToEnd(IAsyncPage& page, const TPreparations& steps, qint64 budgetMs) {
  TPreparer preparer(page);
  std::optional<TPrepared> prepared;
  preparer.Start(steps, budgetMs, [&prepared](TPrepared done) { prepared = std::move(done); });
  // This holds for an empty list of steps and a budget of 0 as well: the callback never runs
  // before Start has returned.
  EXPECT_FALSE(prepared) << "answered from inside Start";
  while (!prepared) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return *prepared;
}

TEST(PreparationTest, StepsRunInOrderEachCheckWaitingUntilItComesTrueAndOnlyIfAsked) {
  AsyncPageWorld world;
  world.answers["hide()"] = {3};
  world.answers["shown()"] = {false, false, true};
  world.answers["css()"] = {QStringLiteral("done")};
  world.answers["sign()"] = {false};
  ScriptedAsyncPage page(world);
  // A step's last field names the step whose answer must be true for it to run. So "css" runs
  // after "wait" came true, "unasked" is passed over because "sign" answered false, and "unknown"
  // because no step has the name it asks for.
  const TPrepared prepared = PrepareToEnd(
      page,
      {{"hide", "hide()", {}, false},
       {"wait", {}, "shown()", true},
       {"css", "css()", {}, false, "wait"},
       {"sign", "sign()", {}, false},
       {"unasked", "unasked()", "unasked()", true, "sign"},
       {"unknown", "unknown()", {}, false, "no such step"}},
      kLongBudgetMs);
  // The check is asked three times, for its answers false, false and true, and "css" starts only
  // after the third.
  EXPECT_EQ(world.evaluations,
            QStringList({"hide()", "shown()", "shown()", "shown()", "css()", "sign()"}));
  EXPECT_TRUE(prepared.Unfinished.isEmpty());
  EXPECT_EQ(prepared.Answers.value("hide").toInt(), 3);
  EXPECT_EQ(prepared.Answers.value("wait").toBool(), true);
  EXPECT_EQ(prepared.Answers.value("css").toString(), "done");
  // A step passed over leaves no key at all, which tells it apart from one that answered false, as
  // "sign" did.
  EXPECT_FALSE(prepared.Answers.contains("unasked"));
}

// What the consent steps did, from their answers: a page without a sign of a banner is "none"
// without the rules or the fallback having run.
TEST(PreparationTest, ConsentOutcomeFromTheAnswers) {
  // An empty outcome means that nothing was to be done: the banner is kept or the page did not
  // load. Signs that gave no answer count as "failed", not as "none", since nobody knows then
  // whether there was a banner.
  const struct {
    TConsentMode mode;
    bool loaded;
    QVariantMap answers;
    QString outcome;
  } cases[] = {
      {TConsentMode::Keep, true, {}, ""},
      {TConsentMode::Reject, true, {{"consent-signs", false}}, "none"},
      {TConsentMode::Hide, true, {{"consent-signs", true}, {"consent", "hidden"}}, "hidden"},
      {TConsentMode::Reject, true, {{"consent-signs", true}}, "failed"},
      {TConsentMode::Reject, true, {}, "failed"},
      {TConsentMode::Reject, false, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome.toStdString());
    EXPECT_EQ(ConsentOutcomeOf(c.mode, c.loaded, c.answers), c.outcome);
  }
  // The first step has no condition, as it finds the answer the other two depend on. Without these
  // gates the rules and the fallback would also run on pages that show no banner.
  QStringList gates;
  for (const TPreparation& step : ConsentPreparations(TConsentMode::Reject)) gates << step.OnlyIf;
  EXPECT_EQ(gates, QStringList({"", "consent-signs", "consent-signs"}));
}

TEST(PreparationTest, ACheckThatNeverComesTrueEndsWithTheBudgetAndOnlyAMustFinishOneCounts) {
  AsyncPageWorld world;
  world.answers["never()"] = {false};
  ScriptedAsyncPage page(world);
  // Even with a budget of 0 a step that need not finish is not reported; it is just given up.
  const TPrepared optional = PrepareToEnd(page, {{"maybe", {}, "never()", false}}, 0);
  EXPECT_TRUE(optional.Unfinished.isEmpty());
  // Both checks fail, but Unfinished holds a single name, that of the first step that missed. The
  // budget is three check intervals for the whole list.
  const TPrepared must = PrepareToEnd(
      page, {{"first", {}, "never()", true}, {"second", {}, "never()", true}, {"after", "x()", {}, false}},
      3 * TPreparer::kCheckMs);
  EXPECT_EQ(must.Unfinished, "first");
  EXPECT_TRUE(world.evaluations.endsWith("x()")) << "later steps still run";
  EXPECT_TRUE(PrepareToEnd(page, {}, 0).Answers.isEmpty());
}

TEST(PreparationTest, AFlowPreparesOnlyAPageThatLoadedAndAnUnfinishedStepIsATimeout) {
  AsyncPageWorld world;
  world.answers["never()"] = {false};
  world.scripts["http://bad.test/"].error = "404";
  ScriptedAsyncPage page(world);
  TPageFlow flow(page);
  TPageJob job;
  job.Quick = true;
  job.QuietMs = 0;
  job.Request.TimeoutMs = 500;
  job.Preparations = {{"mark", "mark()", {}, false}, {"wait", {}, "never()", true}};
  // Both shots share one flow and one page. The log of evaluations is emptied before each, or the
  // "mark()" of the good page would still be there when the bad page is checked.
  const auto shoot = [&](const QString& url) {
    std::optional<TPageShot> shot;
    job.Request.Url = url;
    world.evaluations.clear();
    flow.Start(job, [&shot](TPageShot done) { shot = std::move(done); });
    while (!shot) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return *shot;
  };
  // The page itself loads, but the step that must finish does not, and that turns the whole shot
  // into a time-out. Answers gathered before it are kept.
  const TPageShot waited = shoot("http://good.test/");
  EXPECT_TRUE(world.evaluations.contains("mark()"));
  EXPECT_FALSE(waited.Loaded);
  EXPECT_EQ(waited.Outcome.Result, TLoadResult::Timeout);
  EXPECT_TRUE(waited.Prepared.contains("mark"));
  const TPageShot failed = shoot("http://bad.test/");
  EXPECT_FALSE(world.evaluations.contains("mark()"));
  EXPECT_EQ(failed.Outcome.Result, TLoadResult::NavigateError);
}

TEST(PreparationTest, OptionsBecomeStepsInTheirOrderWithSelectorsAndFilesAsData) {
  QTemporaryDir folder;
  const QString cssPath = folder.filePath("page.css");
  QFile css(cssPath);
  ASSERT_TRUE(css.open(QIODevice::WriteOnly));
  // Pasted into the page as markup, this text would close the style element and open a script.
  css.write("body { color: red } </style><script>");
  css.close();
  TPagePreparation preparation;
  preparation.WaitFor = "#late";
  preparation.Hide = "a[title=\"x\"], ')+alert(1)+('";
  preparation.Click = "#ok";
  preparation.CssFile = cssPath;
  QStringList names;
  // The options were set in another order than the steps come out: the order is fixed by
  // PreparationsOf, with the wait last, after the changes and the click that may bring the awaited
  // element.
  const TPreparations steps = PreparationsOf(preparation);
  for (const TPreparation& step : steps) names << step.Name;
  EXPECT_EQ(names, QStringList({"css", "hide", "click", "wait-for"}));
  EXPECT_TRUE(steps[0].Script.contains(R"("body { color: red } </style><script>")"));
  // The selector stands in a double-quoted literal, so its own double quotes are escaped and its
  // single quotes stay; the alert remains text and is not called.
  EXPECT_TRUE(steps[1].Script.contains(R"("a[title=\"x\"], ')+alert(1)+('")"));
  EXPECT_TRUE(steps[3].MustFinish);
  EXPECT_TRUE(PreparationsOf({}).isEmpty());

  // The file is missed while the steps are built, before a page is involved, and the error names
  // it.
  preparation.ScriptFile = folder.filePath("missing.js");
  try {
    PreparationsOf(preparation);
    FAIL() << "a missing script file was taken";
  } catch (const std::runtime_error& error) {
    EXPECT_TRUE(QString::fromUtf8(error.what()).contains("missing.js")) << error.what();
  }
}

}  // namespace
}  // namespace vistrel
