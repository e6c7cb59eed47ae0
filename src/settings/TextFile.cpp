#include "settings/TextFile.h"

#include <QFile>
#include <QStringDecoder>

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

QString DecodeText(QByteArrayView bytes) {
  const TDetectedEncoding detected = DetectEncoding(bytes);
  // Stateless: a cut-off sequence at the end becomes U+FFFD. ConvertInitialBom: a second mark
  // after the one just dropped is text, not another mark.
  QStringDecoder decoder(detected.Encoding, QStringConverter::Flag::Stateless |
                                                QStringConverter::Flag::ConvertInitialBom);
  return decoder.decode(bytes.sliced(detected.BomLength));
}

}  // namespace

QStringList SplitTextLines(QByteArrayView bytes) {
  const QString text = DecodeText(bytes);
  QStringList lines;
  const QChar* const begin = text.constData();
  const QChar* const end = begin + text.size();
  const QChar* p = begin;
  while (p != end && *p != u'\0') {
    const QChar* const lineStart = p;
    while (p != end && *p != u'\r' && *p != u'\n' && *p != u'\0') ++p;
    lines.append(QString(lineStart, p - lineStart));
    if (p != end && *p == u'\r') ++p;
    if (p != end && *p == u'\n') ++p;
  }
  return lines;
}

QStringList ReadTextLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) ThrowFileError(u"Cannot open file", file);
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) ThrowFileError(u"Cannot read file", file);
  return SplitTextLines(bytes);
}

}  // namespace vistrel
