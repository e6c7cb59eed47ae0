/*
 * Checks the form of a CSS selector list and words the first problem it meets, or returns an empty
 * string. One pass from left to right hands characters to a step that tracks whether a selector is
 * still owed and which brackets are open. Names are not checked against any known elements or
 * properties.
 */
#include "settings/CssSelector.h"

#include <QList>

namespace vistrel {
namespace {

bool IsNameChar(QChar c) {
  return c.isLetterOrNumber() || c == u'-' || c == u'_' || c.unicode() >= 0x80;
}

bool IsCombinator(QChar c) { return c == u'>' || c == u'+' || c == u'~'; }

// Scans one level of a selector: top level, or inside brackets and parentheses.
class TSelectorScan {
 public:
  explicit TSelectorScan(const QString& text) : text_(text) {}

  QString Problem() {
    expectCompound_ = true;
    for (i_ = 0; i_ < text_.size(); ++i_) {
      const QChar c = text_.at(i_);
      if (QString problem = Step(c); !problem.isEmpty()) return problem;
    }
    // The innermost opener is named: "a:not([b" reports '['. This comes before the next check
    // because "(a" also still owes a selector.
    if (!closers_.isEmpty()) return QStringLiteral("'%1' is never closed").arg(opener_.last());
    if (expectCompound_) return QStringLiteral("it ends without a selector");
    return {};
  }

 private:
  QString Step(QChar c) {
    if (c == u'\\') {
      ++i_;  // an escaped character stands for itself
      Compound();
      return i_ < text_.size() ? QString() : QStringLiteral("it ends in a lone backslash");
    }
    if (c == u'"' || c == u'\'') return Quoted(c);
    if (c == u'[' || c == u'(') {
      if (c == u'[') Compound();
      opener_ << c;
      closers_ << (c == u'[' ? u']' : u')');
      return {};
    }
    if (c == u']' || c == u')') {
      // Only the innermost opener may be closed, so "[(])" fails at ']'.
      if (closers_.isEmpty() || closers_.last() != c)
        return QStringLiteral("'%1' closes nothing").arg(c);
      closers_.removeLast();
      opener_.removeLast();
      expectCompound_ = false;
      return {};
    }
    // Commas and combinators inside brackets stop here and leave expectCompound_ alone. Quoted
    // text was consumed above, so the ';' in [a=";"] passes.
    if (!closers_.isEmpty()) return c == u'{' || c == u'}' || c == u';' ? Unexpected(c) : QString();
    if (c.isSpace()) return {};
    if (c == u',' || IsCombinator(c)) {
      // Catches both a leading "> a" and the comma in "a > , b".
      if (expectCompound_) return QStringLiteral("'%1' has no selector before it").arg(c);
      expectCompound_ = true;
      return {};
    }
    if (c == u'.' || c == u'#' || c == u':') {
      // next is the last character of the prefix. In "a::before" the first ':' is at 1, so next is
      // 2 and the name is tested at 3.
      const qsizetype next = i_ + (c == u':' && i_ + 1 < text_.size() && text_.at(i_ + 1) == u':');
      if (next + 1 >= text_.size() || !(IsNameChar(text_.at(next + 1)) || text_.at(next + 1) == u'\\'))
        return QStringLiteral("'%1' has no name after it").arg(c);
      i_ = next;
      Compound();
      return {};
    }
    if (IsNameChar(c) || c == u'*' || c == u'|') {
      Compound();
      return {};
    }
    return Unexpected(c);
  }

  QString Quoted(QChar quote) {
    if (closers_.isEmpty()) return Unexpected(quote);
    for (++i_; i_ < text_.size(); ++i_) {
      if (text_.at(i_) == u'\\') {
        // Skips the escaped character, so \" does not end the text.
        ++i_;
      } else if (text_.at(i_) == quote) {
        return {};
      }
    }
    return QStringLiteral("a quoted text is never closed");
  }

  static QString Unexpected(QChar c) { return QStringLiteral("'%1' is out of place").arg(c); }
  void Compound() { expectCompound_ = false; }

  // Held by reference, so the text must outlive the scan.
  const QString& text_;
  qsizetype i_ = 0;
  QList<QChar> opener_;
  QList<QChar> closers_;
  bool expectCompound_ = true;
};

}  // namespace

QString SelectorProblem(const QString& selectors) {
  if (selectors.trimmed().isEmpty()) return QStringLiteral("it is empty");
  return TSelectorScan(selectors).Problem();
}

}  // namespace vistrel
