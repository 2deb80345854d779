/*
 * Builds the three lookup tables of TTranslator and answers lookups from them in a fixed order.
 * LoadList fills the checked list from a two-column text file. LoadDictionary keeps only dictd
 * headwords that have one entry with one unnumbered sense. AddEmojiPair records English-to-Italian
 * emoji names and blanks a name that meets two translations. Translate cleans the word with
 * CleanKeyword, then tries the checked list, the emoji names and the dictionary in turn, so a hit
 * earlier in that order hides the later tables even when its value is empty.
 */
#include "Translations.h"

#include "ClipartSources.h"

#include <QFile>
#include <QRegularExpression>

#include <zlib.h>

namespace {

// Reads a base-64 number most significant digit first, e.g. "BA" is 1×64+0 = 64. Returns -1 for a
// character outside the alphabet, or when the value already exceeds 2^40 before another digit is
// added.
qint64 DecodeDictNumber(const QString& Text) {
  static const QString digits =
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
  qint64 value = 0;
  for (QChar c : Text) {
    const qsizetype d = digits.indexOf(c);
    if (d < 0 || value > (qint64(1) << 40))
      return -1;
    value = value * 64 + d;
  }
  return value;
}

QByteArray ReadGzip(const QString& FileName) {
  QByteArray out;
  gzFile file = gzopen(QFile::encodeName(FileName).constData(), "rb");
  if (!file)
    return out;
  char buffer[65536];
  int n;
  // Reading stops once 64 MiB have been collected, possibly overshooting by one buffer. A file
  // that cannot be opened gives an empty result.
  while ((n = gzread(file, buffer, sizeof buffer)) > 0 && out.size() < (64 << 20))
    out.append(buffer, n);
  gzclose(file);
  return out;
}

} // namespace

bool TTranslator::LoadList(const QString& FileName, QString& Error) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly)) {
    Error = QStringLiteral("cannot read %1").arg(FileName);
    return false;
  }
  for (const QString& raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
    // Any other line without exactly one tab fails the whole load, though the rows read before it
    // stay in FChecked.
    if (raw.startsWith(QLatin1Char('#')) || raw.trimmed().isEmpty())
      continue;
    const QStringList cols = raw.split(QLatin1Char('\t'));
    if (cols.size() != 2) {
      Error = QStringLiteral("%1: not two columns: %2").arg(FileName, raw);
      return false;
    }
    QStringList words;
    // A second column of "-" stores an empty list, which Translate returns as is, so it blocks the
    // emoji and dictionary lookups for that word.
    if (cols[1].trimmed() != QLatin1String("-")) {
      for (const QString& w : cols[1].split(QLatin1Char(',')))
        if (!CleanKeyword(w).isEmpty())
          words.append(CleanKeyword(w));
    }
    // A word given twice keeps its later row, because insert replaces the value.
    FChecked.insert(CleanKeyword(cols[0]), words);
  }
  return true;
}

bool TTranslator::LoadDictionary(const QString& IndexFile, const QString& DictFile,
                                 QString& Error) {
  QFile index(IndexFile);
  const QByteArray dict = ReadGzip(DictFile);
  if (!index.open(QIODevice::ReadOnly) || dict.isEmpty()) {
    Error = QStringLiteral("cannot read the dictionary %1").arg(DictFile);
    return false;
  }
  struct TEntry {
    qint64 Offset, Length;
  };
  QHash<QString, std::vector<TEntry>> entries;
  for (const QString& line : QString::fromUtf8(index.readAll()).split(QLatin1Char('\n'))) {
    const QStringList cols = line.split(QLatin1Char('\t'));
    if (cols.size() != 3 || cols[0].startsWith(QLatin1String("00database")))
      continue;
    // Headwords are lowered, so forms differing only in case gather under one key and count as
    // several entries.
    entries[cols[0].toLower()].push_back({DecodeDictNumber(cols[1]), DecodeDictNumber(cols[2])});
  }
  static const QRegularExpression notes(QStringLiteral("\\([^)]*\\)|\\[[^]]*\\]"));
  static const QRegularExpression numbered(QStringLiteral("^\\d+\\."));
  for (auto e = entries.cbegin(); e != entries.cend(); ++e) {
    // A headword listed twice has several senses, even when each entry has one.
    if (e->size() != 1)
      continue;
    const TEntry& entry = e->front();
    // Drops entries with a failed decode (-1) or a span past the end of the dictionary text.
    if (entry.Offset < 0 || entry.Length <= 0 || entry.Offset + entry.Length > dict.size())
      continue;
    const QStringList lines =
        QString::fromUtf8(dict.mid(entry.Offset, entry.Length)).split(QLatin1Char('\n'));
    QStringList senses;
    // Starts at 1: the first line of an entry is taken as its headword and the rest as senses.
    for (int i = 1; i < int(lines.size()); ++i)
      if (!lines[i].trimmed().isEmpty())
        senses.append(lines[i].trimmed());
    // An entry is kept only when its single sense does not start with a number and a dot, as in
    // "1. gatto".
    if (senses.size() != 1 || numbered.match(senses[0]).hasMatch())
      continue;
    QString sense = senses[0];
    // Parenthesised and bracketed notes are removed before splitting on commas, e.g. "gatto (m),
    // micio" gives "gatto" and "micio".
    sense.remove(notes);
    QStringList words;
    for (const QString& w : sense.split(QLatin1Char(','))) {
      const QString k = CleanKeyword(w);
      if (!k.isEmpty())
        words.append(k);
    }
    if (!words.isEmpty())
      FDictionary.insert(CleanKeyword(e.key()), words);
  }
  return true;
}

void TTranslator::AddEmojiPair(const QString& English, const QString& Italian) {
  const QString en = CleanKeyword(English), it = CleanKeyword(Italian);
  if (en.isEmpty() || it.isEmpty())
    return;
  // The first pair is stored. A different Italian name for the same English name empties the entry
  // for good, since an empty value never equals a cleaned, non-empty name. Repeating the same pair
  // changes nothing.
  auto found = FEmoji.find(en);
  if (found == FEmoji.end())
    FEmoji.insert(en, it);
  else if (*found != it)
    found->clear(); // two Italian names for one English name: ambiguous
}

QStringList TTranslator::Translate(const QString& English) const {
  const QString en = CleanKeyword(English);
  if (en.isEmpty())
    return {};
  if (auto c = FChecked.constFind(en); c != FChecked.cend())
    return *c;
  if (auto e = FEmoji.constFind(en); e != FEmoji.cend())
    return e->isEmpty() ? QStringList() : QStringList{*e};
  return FDictionary.value(en);
}
