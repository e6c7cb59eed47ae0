#include "run/HtmlReport.h"

#include <QDir>
#include <QSaveFile>
#include <QUrl>

#include "core/FileError.h"

namespace vistrel {

namespace {

constexpr TEntryOutcome kOutcomes[] = {TEntryOutcome::Good, TEntryOutcome::Failed,
                                       TEntryOutcome::Skipped, TEntryOutcome::Stopped};

const char kStyle[] = R"(
body{font:14px/1.4 system-ui,sans-serif;margin:0;background:#f4f5f7;color:#222}
header{position:sticky;top:0;background:#fff;border-bottom:1px solid #ccd;padding:10px 16px;z-index:1}
h1{font-size:18px;margin:0 0 4px}
.notice{color:#a33;font-weight:600;margin:2px 0}
.counts span{margin-right:14px}.counts b{font-size:16px}
.filter{position:absolute;opacity:0}
.filters label{display:inline-block;margin:6px 6px 0 0;padding:2px 10px;border:1px solid #99a;border-radius:12px;cursor:pointer}
#show-all:checked~header label[for=show-all],#show-Good:checked~header label[for=show-Good],
#show-Failed:checked~header label[for=show-Failed],#show-Skipped:checked~header label[for=show-Skipped],
#show-Stopped:checked~header label[for=show-Stopped]{background:#334;color:#fff}
#show-Good:checked~main .entry:not(.Good),#show-Failed:checked~main .entry:not(.Failed),
#show-Skipped:checked~main .entry:not(.Skipped),#show-Stopped:checked~main .entry:not(.Stopped){display:none}
main{display:grid;grid-template-columns:repeat(auto-fill,minmax(240px,1fr));gap:12px;padding:16px}
.entry{margin:0;background:#fff;border:1px solid #ccd;border-top:4px solid #3a3;border-radius:4px;overflow:hidden}
.entry.Failed{border-top-color:#c33}.entry.Skipped{border-top-color:#888}.entry.Stopped{border-top-color:#c90}
.entry img{display:block;width:100%;height:160px;object-fit:cover;object-position:top left;background:#eee}
.entry .none{height:160px;background:#eee}
figcaption{padding:6px 8px;word-break:break-all}
.outcome{font-weight:bold}.Failed .outcome{color:#c33}.Good .outcome{color:#282}
.meta{color:#667;font-size:12px}
)";

// Counts what the page holds when it is opened, so a page still being written shows them too.
const char kScript[] = R"(
document.addEventListener('DOMContentLoaded',function(){
 var n={Good:0,Failed:0,Skipped:0,Stopped:0},e=document.querySelectorAll('main .entry');
 for(var i=0;i<e.length;++i)for(var k in n)if(e[i].classList.contains(k))++n[k];
 for(var k in n){var c=document.getElementById('count-'+k);if(c)c.textContent=n[k];}
 var t=document.getElementById('count-all');if(t)t.textContent=e.length;});
)";

QByteArray Escaped(const QString& text) { return text.toHtmlEscaped().toUtf8(); }

// A link relative to the page: each folder and the name percent-encoded, so that "#", "?" or
// "%" in a name stay part of it. Files are named relative to the output folder; results of older
// runs name them by their whole path.
QByteArray RelativeLink(const QString& file, const QString& outFolder) {
  const QString relative = QDir::isRelativePath(file)
                               ? file
                               : QDir(outFolder).relativeFilePath(file);
  const QStringList parts = relative.split(u'/');
  QByteArrayList encoded;
  for (const QString& part : parts) encoded << QUrl::toPercentEncoding(part);
  return encoded.join('/');
}

QByteArray Seconds(qint64 milliseconds) {
  return QByteArray::number(static_cast<double>(milliseconds) / 1000, 'f', 1) + " s";
}

QByteArray Counts(const QList<TEntryResult>* results) {
  auto count = [results](std::optional<TEntryOutcome> outcome) -> QByteArray {
    if (results == nullptr) return QByteArray();
    qsizetype n = 0;
    for (const TEntryResult& r : *results) n += !outcome || r.Outcome == *outcome;
    return QByteArray::number(n);
  };
  QByteArray html = "<p class=\"counts\"><span>Entries <b id=\"count-all\">" + count(std::nullopt) +
                    "</b></span>";
  for (const TEntryOutcome outcome : kOutcomes) {
    const QByteArray name = OutcomeName(outcome).toUtf8();
    html += "<span>" + name + " <b id=\"count-" + name + "\">" + count(outcome) + "</b></span>";
  }
  return html + "</p>";
}

QByteArray Head(const QString& title, const QList<TEntryResult>* results, const QString& notice) {
  QByteArray html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width\"><title>" +
      Escaped(title) + "</title><style>" + kStyle + "</style><script>" + kScript +
      "</script></head><body>\n";
  html += "<input class=\"filter\" type=\"radio\" name=\"show\" id=\"show-all\" checked>";
  for (const TEntryOutcome outcome : kOutcomes) {
    html += "<input class=\"filter\" type=\"radio\" name=\"show\" id=\"show-" +
            OutcomeName(outcome).toUtf8() + "\">";
  }
  html += "\n<header><h1>" + Escaped(title) + "</h1>";
  if (!notice.isEmpty()) html += "<p class=\"notice\">" + Escaped(notice) + "</p>";
  html += Counts(results) + "<div class=\"filters\">Show: <label for=\"show-all\">All</label>";
  for (const TEntryOutcome outcome : kOutcomes) {
    const QByteArray name = OutcomeName(outcome).toUtf8();
    html += "<label for=\"show-" + name + "\">" + name + "</label>";
  }
  return html + "</div></header>\n<main>\n";
}

}  // namespace

QByteArray HtmlReportHead(const QString& title, const QString& notice) {
  return Head(title, nullptr, notice);
}

QByteArray HtmlReportCell(const TEntryResult& r, const QString& outFolder) {
  const QByteArray outcome = OutcomeName(r.Outcome).toUtf8();
  QByteArray html =
      "<figure class=\"entry " + outcome + "\" id=\"line-" + QByteArray::number(r.Line) + "\">";
  if (r.File.isEmpty()) {
    html += "<div class=\"none\"></div>";
  } else {
    const QByteArray link = RelativeLink(r.File, outFolder);
    html += "<a href=\"" + link + "\"><img src=\"" + link + "\" alt=\"\" loading=\"lazy\"></a>";
  }
  html += "<figcaption><span class=\"outcome\">" + outcome + "</span> " + Escaped(r.Entry) +
          "<br><span class=\"reason\">" + Escaped(r.Reason) + "</span><br><span class=\"meta\">" +
          "line " + QByteArray::number(r.Line) + " \u00b7 " + Seconds(r.TotalMs);
  if (r.HttpStatus != 0) html += " \u00b7 HTTP " + QByteArray::number(r.HttpStatus);
  if (r.Attempt > 1) html += " \u00b7 attempt " + QByteArray::number(r.Attempt);
  if (!r.Consent.isEmpty()) html += " \u00b7 consent " + Escaped(r.Consent);
  if (!r.FinalUrl.isEmpty() && r.FinalUrl != r.Url) html += "<br>\u2192 " + Escaped(r.FinalUrl);
  return html + "</span></figcaption></figure>\n";
}

QByteArray HtmlReportTail() { return "</main>\n</body></html>\n"; }

QByteArray HtmlReport(const QString& title, const QList<TEntryResult>& results,
                      const QString& outFolder, const QString& notice) {
  QByteArray html = Head(title, &results, notice);
  for (const TEntryResult& result : results) html += HtmlReportCell(result, outFolder);
  return html + HtmlReportTail();
}

THtmlReportWriter::THtmlReportWriter(const QString& path, const QString& title,
                                     const QString& outFolder, const QString& notice)
    : file_(path), title_(title), outFolder_(outFolder), notice_(notice) {
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
    ThrowFileError(u"Cannot create file", file_);
  Write(HtmlReportHead(title_, notice_) + HtmlReportTail());
}

// Each cell goes in front of the closing tags, which are written again behind it, so the page
// is whole after every write.
void THtmlReportWriter::Append(const TEntryResult& result) {
  results_ << result;
  if (!file_.seek(file_.size() - HtmlReportTail().size()))
    ThrowFileError(u"Cannot write file", file_);
  Write(HtmlReportCell(result, outFolder_) + HtmlReportTail());
}

// The whole page replaces the one written so far only once it is complete.
void THtmlReportWriter::Finish() {
  file_.close();
  QSaveFile page(file_.fileName());
  const QByteArray html = HtmlReport(title_, results_, outFolder_, notice_);
  if (!page.open(QIODevice::WriteOnly) || page.write(html) != html.size() || !page.commit())
    ThrowFileError(u"Cannot create file", page);
}

void THtmlReportWriter::Write(const QByteArray& bytes) {
  if (file_.write(bytes) != bytes.size()) ThrowFileError(u"Cannot write file", file_);
}

}  // namespace vistrel
