#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <initializer_list>

namespace vistrel {

// One entry of a list and the number of the line it stands on, counted from 1.
struct TListEntry {
  int Line = 0;
  QString Text;

  bool operator==(const TListEntry&) const = default;
};

// The part of a list one of Count machines takes: Index in 0..Count-1.
struct TShard {
  int Index = 0;
  int Count = 1;

  bool operator==(const TShard&) const = default;
};

// How many of entries a shard takes: those whose position, counted from 0, leaves Index when
// divided by Count.
qsizetype ShardSize(qsizetype entries, TShard shard);

// The entries of a list, held compactly, since a list may have millions: one after another in
// one block, each as the distance of its line from the line before and the length of its text
// (both in 7-bit groups) and the text in UTF-8; where every 64th entry starts is kept, so that an
// entry is found without reading from the start. Copies share the block until one changes.
class TEntryList {
 public:
  class TIterator;

  TEntryList() = default;
  TEntryList(std::initializer_list<TListEntry> entries);

  void Append(int line, QStringView text);
  void Append(const TListEntry& entry) { Append(entry.Line, entry.Text); }
  qsizetype Size() const { return size_; }
  bool IsEmpty() const { return size_ == 0; }
  TListEntry At(qsizetype index) const;
  // Gives back what was reserved for more entries.
  void Squeeze();

  TIterator begin() const;
  TIterator end() const;

  bool operator==(const TEntryList& other) const { return block_ == other.block_; }

 private:
  static constexpr qsizetype kMarkEvery = 64;
  QByteArray block_;
  QList<qsizetype> marks_;  // where entries 0, 64, 128... start in block_
  QList<int> markLines_;    // the line before each of those entries
  qsizetype size_ = 0;
  int lastLine_ = 0;
};

// Reads the entries of a list in order.
class TEntryList::TIterator {
 public:
  const TListEntry& operator*() const { return entry_; }
  const TListEntry* operator->() const { return &entry_; }
  TIterator& operator++();
  bool operator==(const TIterator& other) const { return at_ == other.at_; }

 private:
  friend class TEntryList;
  TIterator(const QByteArray& block, qsizetype at, int line);
  // Reads the entry at at_, if any.
  void Read();

  const QByteArray* block_ = nullptr;
  qsizetype at_ = 0;    // where the entry read starts
  qsizetype next_ = 0;  // where the entry after it starts
  TListEntry entry_;
};

}  // namespace vistrel
