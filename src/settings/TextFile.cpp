#include "settings/TextFile.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>

#include "core/FileError.h"
namespace vistrel {
namespace {

struct TDetectedEncoding {
  QStringConverter::Encoding Encoding;
  qsizetype BomLength;
};

TDetectedEncoding DetectEncoding(QByteArrayView bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) return {QStringConverter::Utf8, 3};
  if (bytes.startsWith("\xFF\xFE")) return {QStringConverter::Utf16LE, 2};
  if (bytes.startsWith("\xFE\xFF")) return {QStringConverter::Utf16BE, 2};
  return {QStringConverter::Utf8, 0};
}

QString DecodeText(QByteArrayView bytes, const TDetectedEncoding& detected) {
  // Stateless: a cut-off sequence at the end becomes U+FFFD. ConvertInitialBom: a second mark
  // after the one just dropped is text, not another mark.
  QStringDecoder decoder(detected.Encoding, QStringConverter::Flag::Stateless |
                                                QStringConverter::Flag::ConvertInitialBom);
  return decoder.decode(bytes.sliced(detected.BomLength));
}

// The lines before the first NUL, and the number of the line that NUL cut off when text other
// than NULs follows it (0 when nothing was lost).
struct TSplitText {
  QStringList Lines;
  qsizetype CutLine = 0;
};

TSplitText SplitDecodedText(const QString& text) {
  TSplitText split;
  const QChar* const begin = text.constData();
  const QChar* const end = begin + text.size();
  const QChar* p = begin;
  while (p != end && *p != u'\0') {
    const QChar* const lineStart = p;
    while (p != end && *p != u'\r' && *p != u'\n' && *p != u'\0') ++p;
    split.Lines.append(QString(lineStart, p - lineStart));
    if (p != end && *p == u'\0') break;
    if (p != end && *p == u'\r') ++p;
    if (p != end && *p == u'\n') ++p;
  }
  if (std::any_of(p, end, [](QChar c) { return c != u'\0'; })) {
    // A NUL inside a line cuts that line; one at the start of a line cuts the next one.
    const bool midLine = p != begin && p[-1] != u'\r' && p[-1] != u'\n';
    split.CutLine = split.Lines.size() + (midLine ? 0 : 1);
  }
  return split;
}

// ASCII text in UTF-16 has a NUL in every other byte: the high bytes of its characters.
bool LooksLikeUtf16(QByteArrayView bytes) {
  const QByteArrayView head = bytes.first(std::min<qsizetype>(bytes.size(), 256) & ~1);
  qsizetype evenNuls = 0, oddNuls = 0;
  for (qsizetype i = 0; i < head.size(); i += 2) {
    evenNuls += head[i] == '\0';
    oddNuls += head[i + 1] == '\0';
  }
  const qsizetype pairs = head.size() / 2;
  const qsizetype more = std::max(evenNuls, oddNuls), fewer = std::min(evenNuls, oddNuls);
  return more >= 2 && 2 * more >= pairs && 4 * fewer <= more;
}

QByteArray ReadFileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) ThrowFileError(u"Cannot open file", file);
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) ThrowFileError(u"Cannot read file", file);
  return bytes;
}

}  // namespace

QStringList SplitTextLines(QByteArrayView bytes) { return SplitCheckedTextLines(bytes).Lines; }

QStringList ReadTextLines(const QString& path) { return ReadCheckedTextLines(path).Lines; }

TTextLines SplitCheckedTextLines(QByteArrayView bytes) {
  const TDetectedEncoding detected = DetectEncoding(bytes);
  TSplitText split = SplitDecodedText(DecodeText(bytes, detected));
  TTextLines result{std::move(split.Lines), QString()};
  if (split.CutLine > 0) {
    const bool utf16 = detected.BomLength == 0 && LooksLikeUtf16(bytes);
    result.Warning =
        QStringLiteral("the list ends at line %1: %2")
            .arg(split.CutLine)
            .arg(utf16 ? QStringLiteral("the file looks like UTF-16 without a byte-order mark")
                       : QStringLiteral("the line holds a NUL character"));
  }
  return result;
}

TTextLines ReadCheckedTextLines(const QString& path) {
  return SplitCheckedTextLines(ReadFileBytes(path));
}

QStringList WrapWords(const QString& text, qsizetype width) {
  QStringList lines;
  for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
    if (!lines.isEmpty() && lines.last().size() + 1 + word.size() <= width) {
      lines.last() += u' ' + word;
    } else {
      lines.append(word);
    }
  }
  return lines;
}

}  // namespace vistrel
