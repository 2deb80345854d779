/*
 * Text helpers for keyword search. NormalizeKeyword folds six lower-case accented vowels onto
 * plain letters before upper-casing, so "città" and "CITTA" compare equal. SplitWords cuts text
 * into runs of ASCII letters and digits.
 */
#include "Keywords.h"

QString NormalizeKeyword(const QString& Text) {
  QString s = Text;
  s.replace(QChar(0x00E0), QLatin1Char('a')); // à
  s.replace(QChar(0x00E8), QLatin1Char('e')); // è
  s.replace(QChar(0x00E9), QLatin1Char('e')); // é
  s.replace(QChar(0x00EC), QLatin1Char('i')); // ì
  s.replace(QChar(0x00F2), QLatin1Char('o')); // ò
  s.replace(QChar(0x00F9), QLatin1Char('u')); // ù
  return s.toUpper().trimmed();
}

namespace {

bool IsAsciiAlnum(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

} // namespace

void SplitWords(const QString& Text, QChar Separator, QStringList& List) {
  QString word;
  auto flush = [&] {
    if (!word.trimmed().isEmpty())
      List.append(word);
    word.clear();
  };
  for (QChar c : Text) {
    // Every break flushes, so "a-b c" with separator ' ' gives "a", "b", "c", and repeated breaks
    // add no empty words.
    if (c == Separator || !IsAsciiAlnum(c))
      flush();
    else
      word.append(c);
  }
  flush();
}
