#include "settings/TextFile.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <optional>

#include "core/FileError.h"
namespace vistrel {
namespace {

struct TDetectedEncoding {
  QStringConverter::Encoding Encoding;
  qsizetype BomLength;
};

// ASCII text in UTF-16 has a NUL in every other byte: the high bytes of its characters. Empty
// when the first bytes show no such pattern.
std::optional<QStringConverter::Encoding> Utf16WithoutMark(QByteArrayView bytes) {
  const QByteArrayView head = bytes.first(std::min<qsizetype>(bytes.size(), 256) & ~1);
  qsizetype evenNuls = 0, oddNuls = 0;
  for (qsizetype i = 0; i < head.size(); i += 2) {
    evenNuls += head[i] == '\0';
    oddNuls += head[i + 1] == '\0';
  }
  const qsizetype pairs = head.size() / 2;
  const qsizetype more = std::max(evenNuls, oddNuls), fewer = std::min(evenNuls, oddNuls);
  if (more < 2 || 2 * more < pairs || 4 * fewer > more) return std::nullopt;
  return oddNuls > evenNuls ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
}

TDetectedEncoding DetectEncoding(QByteArrayView bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) return {QStringConverter::Utf8, 3};
  if (bytes.startsWith("\xFF\xFE")) return {QStringConverter::Utf16LE, 2};
  if (bytes.startsWith("\xFE\xFF")) return {QStringConverter::Utf16BE, 2};
  if (const auto utf16 = Utf16WithoutMark(bytes)) return {*utf16, 0};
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

// The numbers of the lines, counted from 1, whose bytes are no UTF-8. Lines of ASCII alone are
// passed over without decoding.
QList<qsizetype> UndecodableUtf8Lines(QByteArrayView bytes) {
  QList<qsizetype> lines;
  qsizetype number = 1;
  for (qsizetype start = 0; start < bytes.size();) {
    qsizetype end = start;
    bool ascii = true;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') {
      ascii = ascii && static_cast<unsigned char>(bytes[end]) < 0x80;
      ++end;
    }
    if (!ascii) {
      QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
      [[maybe_unused]] const QString line = decoder.decode(bytes.sliced(start, end - start));
      if (decoder.hasError()) lines.append(number);
    }
    if (end < bytes.size() && bytes[end] == '\r') ++end;
    if (end < bytes.size() && bytes[end] == '\n') ++end;
    start = end;
    ++number;
  }
  return lines;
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
  TTextLines result{std::move(split.Lines), QString(), split.CutLine, {}};
  if (split.CutLine > 0)
    result.Warning = QStringLiteral("the list ends at line %1: the line holds a NUL character")
                         .arg(split.CutLine);
  if (detected.Encoding == QStringConverter::Utf8) {
    result.UndecodableLines = UndecodableUtf8Lines(bytes.sliced(detected.BomLength));
    // Only the lines that were read count.
    while (!result.UndecodableLines.isEmpty() &&
           result.UndecodableLines.last() > result.Lines.size())
      result.UndecodableLines.removeLast();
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
