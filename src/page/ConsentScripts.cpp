#include "page/ConsentScripts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "page/ScriptWalk.h"

namespace vistrel {

namespace {

constexpr char kContentScriptFile[] = "autoconsent.playwright.js";
constexpr char kRulesFile[] = "compact-rules.json";
// The rules engine is given at most this long to decline a banner, within the page's time-out.
constexpr int kConsentBoundMs = 5000;

QString ReadText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The rules engine's settings. It runs once the page is ready, so it looks for a platform once,
// without the retries it makes while a page loads. To hide, its hiding of known banners stays for
// the capture (it is undone only when no banner shows); to reject, the banner is answered instead.
QJsonObject RulesConfig(TConsentMode mode) {
  return QJsonObject{
      {"enabled", true},
      {"autoAction", mode == TConsentMode::Reject ? QJsonValue("optOut") : QJsonValue()},
      {"disabledCmps", QJsonArray()},
      {"enablePrehide", mode == TConsentMode::Hide},
      {"enableCosmeticRules", true},
      {"enableGeneratedRules", true},
      {"enableHeuristicDetection", false},
      {"detectRetries", 0},
      {"isMainWorld", false},
      {"prehideTimeout", 600000},
      {"logs", QJsonObject{{"lifecycle", false},
                           {"rulesteps", false},
                           {"detectionsteps", false},
                           {"evals", false},
                           {"errors", false},
                           {"messages", false},
                           {"waits", false}}},
  };
}

// Our side of the engine's messages: its start-up settings and rules, what it reports, and its
// snippets that must see the page's own scripts (run through a script element; a page whose
// policy forbids that answers false, and the rule fails over to hiding).
const char kMessageHandler[] = R"JS(
// The page is ready already: the engine starts at once rather than when the page is idle.
window.requestIdleCallback = function (callback) { return setTimeout(callback, 0); };
var state = window.__vistrelConsent =
    {lifecycle: '', popup: '', done: false, cosmetic: false, startedAt: performance.now()};
function inPageWorld(code) {
  var root = document.documentElement, key = 'data-vistrel-eval';
  var script = document.createElement('script');
  script.textContent = 'document.documentElement.setAttribute("' + key + '", (function () {' +
      ' try { return String(!!' + code + '); } catch (e) { return "false"; } })());';
  root.appendChild(script); script.remove();
  var answer = root.getAttribute(key) === 'true';
  root.removeAttribute(key);
  return answer;
}
window.autoconsentSendMessage = function (message) {
  var reply = function (answer) {
    Promise.resolve().then(function () { window.autoconsentReceiveMessage(answer); });
  };
  switch (message && message.type) {
    case 'init': reply({type: 'initResp', config: config, rules: {compact: rules}}); break;
    case 'eval': reply({type: 'evalResp', id: message.id, result: inPageWorld(message.code)}); break;
    case 'report': state.lifecycle = message.state.lifecycle; break;
    case 'popupFound': state.popup = message.cmp; break;
    case 'autoconsentDone': state.done = true; state.cosmetic = !!message.isCosmetic; break;
  }
  return Promise.resolve();
};
)JS";

// The rules of the consent platforms, for a page's main frame: the package's rules for single
// sites are left out, so that every page parses a third of the text (our own fallback covers
// banners no platform rule knows).
QString PlatformRules(const QByteArray& compactRules) {
  const QJsonObject all = QJsonDocument::fromJson(compactRules).object();
  const QJsonObject index = all.value(QLatin1String("index")).toObject();
  const QJsonArray range = index.value(QLatin1String("genericRuleRange")).toArray();
  const int stringEnd = index.value(QLatin1String("genericStringEnd")).toInt(-1);
  if (range.size() != 2 || stringEnd < 0) return {};
  const QJsonArray rules = all.value(QLatin1String("r")).toArray();
  const QJsonArray strings = all.value(QLatin1String("s")).toArray();
  QJsonArray platformRules;
  for (int i = range.at(0).toInt(); i < std::min<int>(range.at(1).toInt(), rules.size()); ++i)
    platformRules.append(rules.at(i));
  QJsonArray platformStrings;
  for (int i = 0; i < std::min<int>(stringEnd, strings.size()); ++i) platformStrings.append(strings.at(i));
  const QJsonObject platform{{"v", all.value(QLatin1String("v"))},
                             {"s", platformStrings},
                             {"r", platformRules}};
  return QString::fromUtf8(QJsonDocument(platform).toJson(QJsonDocument::Compact));
}

QString LoadRulesScript(TConsentMode mode) {
  const QDir folder(ConsentRulesFolder());
  const QString contentScript = ReadText(folder.filePath(QLatin1String(kContentScriptFile)));
  QFile rulesFile(folder.filePath(QLatin1String(kRulesFile)));
  const QString rules = rulesFile.open(QIODevice::ReadOnly) ? PlatformRules(rulesFile.readAll())
                                                            : QString();
  if (contentScript.isEmpty() || rules.isEmpty()) return {};
  const QString config =
      QString::fromUtf8(QJsonDocument(RulesConfig(mode)).toJson(QJsonDocument::Compact));
  return QStringLiteral("(function () { if (window.__vistrelConsent) return 0;\nvar config = ") +
         config + QStringLiteral(";\nvar rules = ") + rules + QStringLiteral(";\n") +
         QLatin1String(kMessageHandler) + contentScript + QStringLiteral("\nreturn 0; })()");
}

// What a frame tells of itself: its names and address, and its text when it is of the page's
// own origin.
QLatin1StringView FrameTextFunction() {
  return QLatin1StringView(R"JS(
 function frameText(frame) {
  var text = [frame.id, frame.name, frame.title, frame.src].join(' ');
  try { text += ' ' + frame.contentDocument.body.innerText; } catch (e) {}
  return text;
 }
)JS");
}

// The fallback's words, which the signs of a banner include.
constexpr char kFallbackWords[] = "cookie|consent|gdpr|ccpa|datenschutz|einwilligung|rgpd|personal data";

// Words of consent banners beyond the fallback's, in the languages they are commonly written in.
constexpr char kMoreConsentWords[] =
    "consentement|consentimiento|consentimento|consenso|toestemming|samtycke|samtykke|suostumus|"
    "souhlas|súhlas|zgod|hozzájárul|kakor|eväste|ciasteczk|sütik|küpsis|sīkdat|slapuk|piškot|"
    "kolačić|бисквитк|куки|クッキー|쿠키|dsgvo|données personnelles|dati personali|"
    "datos personales|persoonsgegevens|personenbezogen";
// Parts of the names consent platforms give their elements.
constexpr char kConsentNames[] =
    "cookie consent gdpr qc-cmp cmpbox privacy onetrust didomi sp_message usercentrics iubenda truste "
    "cybot klaro tarteaucitron axeptio osano termly evidon quantcast borlabs cmplz cc-window "
    "cc-banner";

// Our fallback as a function of force: with it, the backdrop and scrolling are seen to even when
// it finds no layer of its own. Answers how many layers it hid.
QString HideBannersFunction() {
  return QStringLiteral("(function (force) {") + ElementWalkScript() + FrameTextFunction() +
         QStringLiteral(R"JS(
 var words = /)JS") + QLatin1String(kFallbackWords) + QStringLiteral(R"JS(/i;
 var controls = 'button, a[href], [role=button], input[type=button], input[type=submit]';
 var viewArea = innerWidth * innerHeight;
 function layered(e) {
  var position = getComputedStyle(e).position;
  return position === 'fixed' || position === 'sticky';
 }
 function shown(e) {
  var box = e.getBoundingClientRect(), style = getComputedStyle(e);
  return box.width > 0 && box.height > 0 && style.display !== 'none' &&
      style.visibility !== 'hidden' && style.opacity !== '0';
 }
 function textOf(e) {
  var text = e.innerText || '', hasControl = !!e.querySelector(controls);
  eachElement(e, function (inner) {
   if (inner.shadowRoot) {
    text += ' ' + Array.prototype.map.call(inner.shadowRoot.children,
        function (c) { return c.innerText || ''; }).join(' ');
    hasControl = hasControl || !!inner.shadowRoot.querySelector(controls);
   }
   if (inner.localName === 'iframe') { text += ' ' + frameText(inner); hasControl = true; }
  });
  if (e.localName === 'iframe') { text += ' ' + frameText(e); hasControl = true; }
  return {text: text, hasControl: hasControl};
 }
 function hide(e) { e.style.setProperty('display', 'none', 'important'); }
 var banners = [], layers = [];
 eachElement(document, function (e) {
  if (!layered(e) || !shown(e)) return;
  layers.push(e);
  var inside = banners.some(function (b) { return b.contains(e); });
  var about = textOf(e);
  if (!inside && about.hasControl && words.test(about.text)) banners.push(e);
 });
 banners.forEach(hide);
 if (banners.length || force) {
  layers.forEach(function (e) {
   var box = e.getBoundingClientRect();
   var empty = !(e.innerText || '').trim() && !e.querySelector('img, video, canvas, svg, iframe');
   if (empty && box.width * box.height >= 0.9 * viewArea && shown(e)) hide(e);
  });
  [document.documentElement, document.body].forEach(function (e) {
   if (!e) return;
   var style = getComputedStyle(e);
   if (style.overflowY === 'hidden' || style.overflowY === 'clip')
    e.style.setProperty('overflow-y', 'auto', 'important');
   if (style.position === 'fixed') e.style.setProperty('position', 'static', 'important');
  });
 }
 return banners.length;
})JS") + QStringLiteral(")");
}

}  // namespace

QString ConsentRulesFolder() {
  const QString installed =
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/vistrel/consent"));
  if (QFile::exists(QDir(installed).filePath(QLatin1String(kRulesFile)))) return QDir::cleanPath(installed);
  return QStringLiteral(VISTREL_DATA_BUILD_DIR "/consent");
}

const QString& ConsentRulesScript(TConsentMode mode) {
  static const QString reject = LoadRulesScript(TConsentMode::Reject);
  static const QString hide = LoadRulesScript(TConsentMode::Hide);
  return mode == TConsentMode::Reject ? reject : hide;
}

QString ConsentSignsScript() {
  return QStringLiteral("(function (words, names) {") + FrameTextFunction() +
         QStringLiteral(R"JS(
 words = new RegExp(words, 'i');
 var root = document.documentElement;
 if (!root) return false;
 if (words.test(root.innerText || '')) return true;
 names = names.split(' ');
 var named = names.map(function (name) {
  return '[id*="' + name + '" i], [class*="' + name + '" i]';
 }).join(', ');
 if (document.querySelector(named)) return true;
 var nameWords = new RegExp(names.join('|'), 'i');
 if (Array.prototype.some.call(document.querySelectorAll('iframe, frame'), function (frame) {
  var text = frameText(frame);
  return words.test(text) || nameWords.test(text);
 })) return true;
 var walker = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT);
 for (var node = walker.currentNode; node; node = walker.nextNode())
  if (node.shadowRoot) return true;
 return false;
})JS") + QStringLiteral(")('%1|%2', '%3')")
             .arg(QLatin1String(kFallbackWords), QString::fromUtf8(kMoreConsentWords),
                  QLatin1String(kConsentNames));
}

QString ConsentSettledScript(TConsentMode mode) {
  return QStringLiteral(
             "(function (hide, boundMs) {"
             " var s = window.__vistrelConsent;"
             " return !s || s.done || s.lifecycle === 'nothingDetected' ||"
             "  s.lifecycle === 'optOutFailed' || (hide && !!s.popup) ||"
             "  performance.now() - s.startedAt >= boundMs;"
             "})(%1, %2)")
      .arg(mode == TConsentMode::Hide ? QLatin1String("true") : QLatin1String("false"))
      .arg(kConsentBoundMs);
}

QString ConsentOutcomeScript(TConsentMode mode) {
  return QStringLiteral(
             "(function (reject, hideBanners) {"
             " var s = window.__vistrelConsent || {};"
             " if (reject && s.done && !s.cosmetic) return 'rejected';"
             " var found = !!s.popup;"
             " return hideBanners(found) > 0 || found ? 'hidden' : 'none';"
             "})(%1, ")
             .arg(mode == TConsentMode::Reject ? QLatin1String("true") : QLatin1String("false")) +
         HideBannersFunction() + QStringLiteral(")");
}

}  // namespace vistrel
