#include "settings/TextFile.h"

#include <QBuffer>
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

constexpr qint64 kChunkBytes = 64 * 1024;
constexpr qsizetype kDetectionBytes = 256;

// The bytes of a device, taken chunk by chunk into a buffer whose consumed start is dropped as
// it goes, so that only the line under way is held.
class TChunkSource {
 public:
  TChunkSource(QIODevice& device, const QString& name, qint64 maxBytes)
      : FDevice(device), FName(name), FMaxBytes(maxBytes) {}

  // Appends the next chunk; false at the end of the device.
  bool Fill(QByteArray& buffer) {
    const qsizetype held = buffer.size();
    buffer.resize(held + kChunkBytes);
    const qint64 read = FDevice.read(buffer.data() + held, kChunkBytes);
    buffer.resize(held + std::max<qint64>(read, 0));
    if (read < 0) Refuse(FDevice.errorString());
    FTotal += read;
    if (FTotal > FMaxBytes) Refuse(QStringLiteral("It is larger than %1 MB").arg(FMaxBytes >> 20));
    return read > 0;
  }

  [[noreturn]] void Refuse(const QString& why) const {
    ThrowFileError(u"Cannot read file", FName, why);
  }

 private:
  QIODevice& FDevice;
  const QString& FName;
  const qint64 FMaxBytes;
  qint64 FTotal = 0;
};

// Splits the text of a source into lines and decodes each one alone: a line break or NUL never
// sits inside a character, so each line decodes as it would within the whole text.
class TLineReader {
 public:
  TLineReader(TChunkSource& source, const TTextLimits& limits,
              const std::function<void(QString&&)>& onLine)
      : FSource(source), FLimits(limits), FOnLine(onLine) {}

  TTextCheck Read() {
    while (FBuffer.size() < kDetectionBytes && FSource.Fill(FBuffer)) {
    }
    FEncoding = DetectEncoding(FBuffer);
    FUnit = FEncoding.Encoding == QStringConverter::Utf8 ? 1 : 2;
    FScan = FStart = FEncoding.BomLength;
    ReadLines();
    if (FCheck.CutLine > 0)
      FCheck.Warning = QStringLiteral("the list ends at line %1: the line holds a NUL character")
                           .arg(FCheck.CutLine);
    return std::move(FCheck);
  }

 private:
  char16_t UnitAt(qsizetype at) const {
    const auto byte = [this](qsizetype i) { return static_cast<unsigned char>(FBuffer[i]); };
    switch (FEncoding.Encoding) {
      case QStringConverter::Utf16LE: return char16_t(byte(at) | byte(at + 1) << 8);
      case QStringConverter::Utf16BE: return char16_t(byte(at) << 8 | byte(at + 1));
      default: return byte(at);
    }
  }

  // Whether a whole unit stands at FScan, reading more when the buffer ends before it.
  bool UnitAhead() {
    while (FScan + FUnit > FBuffer.size()) {
      FBuffer.remove(0, FStart);
      FScan -= FStart;
      FStart = 0;
      if (FBuffer.size() > kMaxLineBytes)
        FSource.Refuse(QStringLiteral("Line %1 is longer than %2 bytes")
                           .arg(FCheck.LineCount + 1)
                           .arg(kMaxLineBytes));
      if (!FSource.Fill(FBuffer)) return false;
    }
    return true;
  }

  void ReadLines() {
    for (;;) {
      while (UnitAhead() && !IsBreak(UnitAt(FScan))) FScan += FUnit;
      if (FScan + FUnit > FBuffer.size()) {
        // The end: a last line without a break, odd UTF-16 bytes included.
        if (FStart < FBuffer.size()) AddLine(FBuffer.size());
        return;
      }
      if (UnitAt(FScan) == u'\0') return CutAtNul();
      const bool carriageReturn = UnitAt(FScan) == u'\r';
      AddLine(FScan);
      FStart = FScan += FUnit;
      if (carriageReturn && UnitAhead() && UnitAt(FScan) == u'\n') FStart = FScan += FUnit;
    }
  }

  static bool IsAscii(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  }

  static bool IsBreak(char16_t unit) { return unit == u'\r' || unit == u'\n' || unit == u'\0'; }

  void AddLine(qsizetype end) {
    if (FCheck.LineCount == FLimits.MaxLines)
      FSource.Refuse(QStringLiteral("It has more than %1 lines").arg(FLimits.MaxLines));
    const QByteArrayView bytes = QByteArrayView(FBuffer).sliced(FStart, end - FStart);
    ++FCheck.LineCount;
    if (FEncoding.Encoding == QStringConverter::Utf8 && IsAscii(bytes))
      return FOnLine(QString::fromLatin1(bytes));
    // Stateless: a cut-off sequence at the end becomes U+FFFD. ConvertInitialBom: a second mark
    // after the one just dropped is text, not another mark.
    QStringDecoder decoder(FEncoding.Encoding, QStringConverter::Flag::Stateless |
                                                   QStringConverter::Flag::ConvertInitialBom);
    QString line = decoder.decode(bytes);
    if (decoder.hasError() && FEncoding.Encoding == QStringConverter::Utf8)
      FCheck.UndecodableLines.append(FCheck.LineCount);
    FOnLine(std::move(line));
  }

  // A NUL inside a line cuts that line, whose start is read; one at the start of a line cuts
  // the next one. Nothing is lost when only NULs follow it.
  void CutAtNul() {
    const bool midLine = FScan > FStart;
    if (midLine) AddLine(FScan);
    if (TextFollows(FScan + FUnit)) FCheck.CutLine = FCheck.LineCount + (midLine ? 0 : 1);
  }

  bool TextFollows(qsizetype from) {
    qint64 nuls = 0;
    for (;;) {
      const QByteArrayView rest = QByteArrayView(FBuffer).sliced(std::min(from, FBuffer.size()));
      if (std::any_of(rest.begin(), rest.end(), [](char c) { return c != '\0'; })) return true;
      nuls += rest.size();
      if (nuls > kMaxNulRunBytes)
        FSource.Refuse(
            QStringLiteral("It holds more than %1 NUL bytes: it is no text").arg(kMaxNulRunBytes));
      FBuffer.clear();
      from = 0;
      if (!FSource.Fill(FBuffer)) return false;
    }
  }

  TChunkSource& FSource;
  const TTextLimits& FLimits;
  const std::function<void(QString&&)>& FOnLine;
  TDetectedEncoding FEncoding{QStringConverter::Utf8, 0};
  int FUnit = 1;
  QByteArray FBuffer;
  qsizetype FStart = 0;  // where the line under way starts in FBuffer
  qsizetype FScan = 0;   // how far it has been searched for its end
  TTextCheck FCheck;
};

// The lines a read hands on, gathered.
template <typename Read>
TTextLines Gathered(const Read& read) {
  TTextLines gathered;
  static_cast<TTextCheck&>(gathered) =
      read([&gathered](QString&& line) { gathered.Lines.append(std::move(line)); });
  return gathered;
}

}  // namespace

TTextCheck ReadTextFrom(QIODevice& device, const QString& name, const TTextLimits& limits,
                        const std::function<void(QString&&)>& onLine) {
  TChunkSource source(device, name, limits.MaxBytes);
  return TLineReader(source, limits, onLine).Read();
}

TTextCheck ReadTextFile(const QString& path, const TTextLimits& limits,
                       const std::function<void(QString&&)>& onLine) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) ThrowFileError(u"Cannot open file", file);
  return ReadTextFrom(file, path, limits, onLine);
}

QStringList SplitTextLines(QByteArrayView bytes) { return SplitCheckedTextLines(bytes).Lines; }

TTextLines SplitCheckedTextLines(QByteArrayView bytes) {
  QByteArray data = QByteArray::fromRawData(bytes.data(), bytes.size());
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  return Gathered([&buffer](const auto& onLine) { return ReadTextFrom(buffer, {}, {}, onLine); });
}

QStringList ReadTextLines(const QString& path, const TTextLimits& limits) {
  return Gathered([&path, &limits](const auto& onLine) {
           return ReadTextFile(path, limits, onLine);
         }).Lines;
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
