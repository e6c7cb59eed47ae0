/*
 * Turns the settings for preparing a page into the ordered steps that a TPreparer runs, each a
 * piece of JavaScript with, where needed, a check to wait on. Most scripts are constant function
 * texts that Call joins with their arguments. The consent steps are tied together by name: the
 * answer kept for the signs step decides whether the other two run, and ConsentOutcomeOf later
 * looks up the same names among the answers. No page is touched here; the only outside input read
 * is the style sheet and script files.
 */
#include "run/PagePreparations.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <stdexcept>

#include "page/MotionFreeze.h"

namespace vistrel {
namespace {

constexpr QLatin1StringView kConsentSignsStep("consent-signs");
constexpr QLatin1StringView kConsentStep("consent");

// function applied to arguments, which go in as JSON.
QString Call(QStringView function, const QJsonArray& arguments) {
  // A JSON array is also a JavaScript array literal, so it does the quoting: kClick with "#ok"
  // becomes (function ...).apply(null, ["#ok"]). Both places are filled by one arg call; with two
  // chained calls, a "%2" inside the first text would be replaced as well.
  return QStringLiteral("(%1).apply(null, %2)")
      .arg(function, QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)));
}

// Each element the selectors match gets a property; the answer is how many did.
constexpr QStringView kStyleElements =
    u"function (selectors, property, value) {"
    u" var elements = document.querySelectorAll(selectors);"
    u" elements.forEach(function (element) {"
    u"  element.style.setProperty(property, value, 'important');"
    u" });"
    u" return elements.length;"
    u"}";

constexpr QStringView kClick =
    u"function (selector) {"
    u" var element = document.querySelector(selector);"
    u" if (element) element.click();"
    u" return !!element;"
    u"}";

// An element of the page, so that the text runs as the page's own: in its world, for a script.
constexpr QStringView kAddElement =
    u"function (tag, text) {"
    u" var element = document.createElement(tag);"
    u" element.textContent = text;"
    u" (document.head || document.documentElement).appendChild(element);"
    u" if (tag === 'script') element.remove();"
    u" return true;"
    u"}";

// Only the first match counts. An element with display: none has an empty box and so is not shown,
// while one outside the viewport is, as only the size of the box is looked at.
constexpr QStringView kShown =
    u"function (selector) {"
    u" var element = document.querySelector(selector);"
    u" if (!element) return false;"
    u" var box = element.getBoundingClientRect(), style = getComputedStyle(element);"
    u" return box.width > 0 && box.height > 0 && style.visibility !== 'hidden';"
    u"}";

// The box is relative to the viewport, so scrolling has to come before measuring. 'instant'
// overrides smooth scrolling set by the page, which would still be moving when the box is read.
constexpr QStringView kElementBox =
    u"function (selector) {"
    u" var element = document.querySelector(selector);"
    u" if (!element) return null;"
    u" element.scrollIntoView({block: 'nearest', inline: 'nearest', behavior: 'instant'});"
    u" var box = element.getBoundingClientRect();"
    u" return [box.left, box.top, box.width, box.height];"
    u"}";

QString ReadText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error(
        QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
  return QString::fromUtf8(file.readAll());
}

TPreparation StyleElements(const QString& name, const QString& selectors,
                           const QString& property, const QString& value) {
  return {name, Call(kStyleElements, {selectors, property, value}), {},
          false};
}

}  // namespace

QString ElementBoxScript(const QString& selector) { return Call(kElementBox, {selector}); }

TPreparations PreparationsOf(const TPagePreparation& preparation) {
  TPreparations steps;
  if (!preparation.CssFile.isEmpty())
    steps.append({QStringLiteral("css"),
                  Call(kAddElement, {QStringLiteral("style"), ReadText(preparation.CssFile)}),
                  {}, false});
  // Hidden elements keep their space, so the layout stays; removed ones below give it up and the
  // rest of the page moves.
  if (!preparation.Hide.isEmpty())
    steps.append(StyleElements(QStringLiteral("hide"), preparation.Hide,
                               QStringLiteral("visibility"), QStringLiteral("hidden")));
  if (!preparation.Remove.isEmpty())
    steps.append(StyleElements(QStringLiteral("remove"), preparation.Remove,
                               QStringLiteral("display"), QStringLiteral("none")));
  if (!preparation.Click.isEmpty())
    steps.append({QStringLiteral("click"), Call(kClick, {preparation.Click}), {}, false});
  if (!preparation.ScriptFile.isEmpty())
    steps.append({QStringLiteral("script"),
                  Call(kAddElement, {QStringLiteral("script"), ReadText(preparation.ScriptFile)}),
                  {}, false});
  // The one step here that must finish: if the element is not shown in time, "wait-for" ends up in
  // TPrepared::Unfinished. It has no script, so the preparer goes straight to the check.
  if (!preparation.WaitFor.isEmpty())
    steps.append({QStringLiteral("wait-for"), {}, Call(kShown, {preparation.WaitFor}), true});
  return steps;
}

TPreparations ConsentPreparations(TConsentMode mode) {
  if (mode == TConsentMode::Keep) return {};
  // The signs step has to come first, since OnlyIf looks among answers already gathered. The rules
  // step has a check, whose answer replaces that of its script; the outcome is therefore asked for
  // in a step of its own, after the rules have settled or run out of time.
  return {{kConsentSignsStep, ConsentSignsScript(), {}, false},
          {QStringLiteral("consent-rules"), ConsentRulesScript(mode), ConsentSettledScript(mode),
           false, kConsentSignsStep},
          {kConsentStep, ConsentOutcomeScript(mode), {}, false, kConsentSignsStep}};
}

TPreparation FreezePreparation() {
  return {QStringLiteral("freeze"), FreezeMotionScript(), MotionFrozenScript(), false};
}

QString ConsentOutcomeOf(TConsentMode mode, bool loaded, const QVariantMap& answers) {
  if (mode == TConsentMode::Keep) return {};
  const QString outcome = answers.value(kConsentStep).toString();
  if (!outcome.isEmpty()) return outcome;
  // A page without a sign of a banner is left alone.
  if (answers.contains(kConsentSignsStep) && !answers.value(kConsentSignsStep).toBool())
    return QStringLiteral("none");
  // Reached when signs were found, or their step gave no answer, and no outcome text came back:
  // signs true and an empty outcome give "failed" on a loaded page, and an empty text on one that
  // did not load.
  return loaded ? QStringLiteral("failed") : QString();
}

}  // namespace vistrel
