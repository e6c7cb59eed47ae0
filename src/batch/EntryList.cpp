/*
 * Packs entries into one byte block and reads them back in order. Append and TIterator::Read must
 * agree on the layout: line distance, byte length, text. As a line is stored only as a distance,
 * reading can start just where the line before is known, at the beginning or at a mark.
 */
#include "batch/EntryList.h"

namespace vistrel {

namespace {

// Lowest 7 bits first, with the top bit set while more follow: 300 becomes the bytes 0xAC 0x02.
void AppendNumber(QByteArray& block, quint32 number) {
  while (number >= 0x80) {
    block.append(static_cast<char>((number & 0x7F) | 0x80));
    number >>= 7;
  }
  block.append(static_cast<char>(number));
}

// Leaves at on the byte after the number.
quint32 ReadNumber(const QByteArray& block, qsizetype& at) {
  quint32 number = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<quint8>(block[at++]);
    number |= quint32{byte & 0x7Fu} << shift;
    if (byte < 0x80) return number;
  }
}

}  // namespace

qsizetype ShardSize(qsizetype entries, TShard shard) {
  // Rounds up: 10 entries over 3 shards give 4, 3 and 3.
  return entries > shard.Index ? (entries - shard.Index + shard.Count - 1) / shard.Count : 0;
}

TEntryList::TEntryList(std::initializer_list<TListEntry> entries) {
  for (const TListEntry& entry : entries) Append(entry);
}

void TEntryList::Append(int line, QStringView text) {
  // The mark is taken before the entry is written, while lastLine_ still belongs to the entry
  // before it.
  if (size_ % kMarkEvery == 0) {
    marks_.append(block_.size());
    markLines_.append(lastLine_);
  }
  const QByteArray utf8 = text.toUtf8();
  // Unsigned: a line before the last one wraps around and back.
  AppendNumber(block_, static_cast<quint32>(line) - static_cast<quint32>(lastLine_));
  AppendNumber(block_, static_cast<quint32>(utf8.size()));
  block_.append(utf8);
  lastLine_ = line;
  ++size_;
}

TListEntry TEntryList::At(qsizetype index) const {
  const qsizetype mark = index / kMarkEvery;
  TIterator entry(block_, marks_[mark], markLines_[mark]);
  // Entry 130 is reached from mark 2, entry 128, in two steps; it never takes more than 63. The
  // index must be below Size().
  for (qsizetype i = mark * kMarkEvery; i < index; ++i) ++entry;
  return *entry;
}

void TEntryList::Squeeze() {
  block_.squeeze();
  marks_.squeeze();
  markLines_.squeeze();
}

TEntryList::TIterator TEntryList::begin() const { return TIterator(block_, 0, 0); }

// Iterators compare by position alone, so the line given here does not matter.
TEntryList::TIterator TEntryList::end() const { return TIterator(block_, block_.size(), 0); }

TEntryList::TIterator::TIterator(const QByteArray& block, qsizetype at, int line)
    : block_(&block), at_(at) {
  entry_.Line = line;
  Read();
}

TEntryList::TIterator& TEntryList::TIterator::operator++() {
  at_ = next_;
  Read();
  return *this;
}

void TEntryList::TIterator::Read() {
  if (at_ >= block_->size()) return;
  qsizetype at = at_;
  entry_.Line = static_cast<int>(static_cast<quint32>(entry_.Line) + ReadNumber(*block_, at));
  const auto length = static_cast<qsizetype>(ReadNumber(*block_, at));
  entry_.Text = QString::fromUtf8(block_->constData() + at, length);
  next_ = at + length;
}

}  // namespace vistrel
