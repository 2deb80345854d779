/*
 * Reads, searches and writes keyword lists. ParseText decodes the whole file, cuts it into
 * sections and "number=image|border|main" lines, and feeds each kept line to Insert. Insert keeps
 * two indexes in step with FKeys: the exact upper-cased keyword maps to one position, and the
 * folded keyword maps to positions in list order. DeleteFileName rebuilds both indexes whenever it
 * drops a key, because positions shift. GetImageList runs passes of AppendMatches that share one
 * Seen set. Every change draws a new generation number from a process-wide counter.
 */
#include "TKeyList.h"

#include "Cp1252.h"
#include "Keywords.h"
#include "format/ClipartArchive.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>

namespace {

// Lists are written as UTF-8; older files in the Windows code page still read.
QString DecodeListText(const QByteArray& Bytes) {
  // Any invalid UTF-8 sequence sends the whole file to the Windows-1252 reading, so one file is
  // never decoded half one way and half the other.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(Bytes);
  if (!utf8.hasError())
    return text;
  return DecodeCp1252(Bytes);
}

// One counter for all lists, so that no two states of any lists share a number.
std::uint64_t NextGeneration() {
  // Atomic, so lists changed in different threads still draw distinct numbers; the first number
  // handed out is 1, so it never equals a new list's 0.
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

bool ParseFlag(const QString& Text) {
  // Only "-1" means true; "0", "1" or any other text reads as false.
  return Text.trimmed() == QLatin1String("-1");
}

} // namespace

QString FoldKeyword(const QString& Text) {
  // Upper-case accented vowels would pass NormalizeKeyword untouched.
  return NormalizeKeyword(Text.toLower());
}

void TKey::SetKeyWord(const QString& Value) {
  KeyWord = Value;
  FFolded = FoldKeyword(Value);
}

void TKey::Assign(const TKey& OrigKey, TmkMainKey FilterKey) {
  SetKeyWord(OrigKey.KeyWord);
  Images.clear();
  for (const TImg& img : OrigKey.Images) {
    if (FilterKey == mkAll || (FilterKey == mkMainKeyOnly) == img.MainKey)
      Images.push_back(img);
  }
}

TKeyList TKeyList::Load(const QString& FileName) {
  TKeyList list;
  list.IniFileName = FileName;
  QFile file(FileName);
  if (file.open(QIODevice::ReadOnly))
    list.ParseText(file.readAll()); // a failed read gives what came before it
  list.Modified = false;
  return list;
}

void TKeyList::ParseText(const QByteArray& Bytes) {
  const QString text = DecodeListText(Bytes);
  QString section;
  qsizetype start = 0;
  // The bound is "<=" so that a last line without a newline is still read: for "A\nB" (size 3) the
  // second round finds no newline, takes end 3, reads "B", and start becomes 4.
  while (start <= text.size()) {
    qsizetype end = text.indexOf(QLatin1Char('\n'), start);
    if (end < 0)
      end = text.size();
    const QString line = text.mid(start, end - start).trimmed();
    start = end + 1;
    if (line.isEmpty())
      continue;
    if (line.startsWith(QLatin1Char('['))) {
      // Takes what lies between the first and last characters, upper-cased, so "[gatto]" gives
      // "GATTO".
      section = line.mid(1, line.size() - 2).toUpper();
      continue;
    }
    if (section.isEmpty())
      continue; // a line before any section belongs to no keyword
    // The number left of "=" is not used; the order of images comes from the order of the lines.
    const QStringList pair = line.split(QLatin1Char('='));
    if (pair.size() != 2)
      continue;
    const QStringList value = pair[1].split(QLatin1Char('|'));
    if (value.size() != 3)
      continue;
    // The file gives image|Border|MainKey while Insert takes MainKey before Border, hence the
    // crossed indices: "GATTO.SVG|0|-1" gives MainKey true, Border false.
    Insert(section, value[0].trimmed(), ParseFlag(value[2]), ParseFlag(value[1]));
  }
}

void TKeyList::Insert(const QString& KeyWord, const QString& Image, bool MainKey, bool Border) {
  // An image already under the key is appended again; searches drop repeats through their Seen
  // set.
  const QString word = KeyWord.trimmed().toUpper();
  auto found = FByKeyWord.constFind(word);
  int index;
  if (found != FByKeyWord.cend()) {
    index = *found;
  } else {
    index = int(FKeys.size());
    TKey key;
    key.SetKeyWord(word);
    FKeys.push_back(std::move(key));
    FByKeyWord.insert(word, index);
    // Different exact keywords can fold to the same form, so this entry is a list of positions,
    // appended in creation order.
    FByFolded[FKeys.back().Folded()].push_back(index);
  }
  FKeys[index].Images.push_back(TImg{Image, MainKey, Border});
  Modified = true;
  FGeneration = NextGeneration();
}

void TKeyList::DeleteFileName(const QString& FileName) {
  bool removedKey = false;
  for (auto k = FKeys.rbegin(); k != FKeys.rend(); ++k) {
    auto& images = k->Images;
    const auto before = images.size();
    images.erase(std::remove_if(images.begin(), images.end(),
                                [&](const TImg& i) {
                                  return i.name.compare(FileName, Qt::CaseInsensitive) == 0;
                                }),
                 images.end());
    if (images.size() != before) {
      Modified = true;
      FGeneration = NextGeneration();
    }
    // This becomes true when any key is left without images. Only then are keys erased and both
    // indexes rebuilt, because erasing shifts every later position.
    removedKey = removedKey || images.empty();
  }
  if (!removedKey)
    return;
  FKeys.erase(
      std::remove_if(FKeys.begin(), FKeys.end(), [](const TKey& k) { return k.Images.empty(); }),
      FKeys.end());
  FByKeyWord.clear();
  FByFolded.clear();
  for (int i = 0; i < int(FKeys.size()); ++i) {
    FByKeyWord.insert(FKeys[i].KeyWord, i);
    FByFolded[FKeys[i].Folded()].push_back(i);
  }
}

void TKeyList::AppendMatches(const QStringList& Words, TMatch Mode, TmkMainKey Filter, int MaxElem,
                             QStringList& ImgList, QSet<QString>& Seen) const {
  auto take = [&](const TKey& key) {
    for (const TImg& img : key.Images) {
      if (ImgList.size() >= MaxElem)
        return;
      // With mkAll every image passes; otherwise mkMainKeyOnly takes MainKey true and
      // mkAlternateOnly takes MainKey false.
      if ((Filter == mkMainKeyOnly) != img.MainKey && Filter != mkAll)
        continue;
      // Seen is shared by every pass of one search, so a path taken by the exact pass is not
      // repeated by the contains or prefix passes; names are compared as written.
      if (Seen.contains(img.name))
        continue;
      Seen.insert(img.name);
      ImgList.append(img.name);
    }
  };
  for (const QString& raw : Words) {
    const QString w = FoldKeyword(raw);
    // A word that folds to nothing is skipped; as a prefix or contained text it would match every
    // key.
    if (w.isEmpty())
      continue;
    if (Mode == mEquals) {
      // The folded index holds, in list order, exactly the keys a scan would find.
      auto found = FByFolded.constFind(w);
      if (found != FByFolded.cend()) {
        for (int i : *found)
          take(FKeys[i]);
      }
      continue;
    }
    for (const TKey& key : FKeys) {
      const bool match = Mode == mContains ? key.Folded().contains(w) : key.Folded().startsWith(w);
      if (match)
        take(key);
      // The cap is checked after each key, so a long contains or prefix scan stops as soon as the
      // list is full.
      if (ImgList.size() >= MaxElem)
        return;
    }
  }
}

void TKeyList::Pass(const QStringList& Words, TMatch Mode, int MaxElem, QStringList& ImgList,
                    QSet<QString>& Seen) const {
  // For one mode, every main image of every word comes before any alternate image.
  AppendMatches(Words, Mode, mkMainKeyOnly, MaxElem, ImgList, Seen);
  AppendMatches(Words, Mode, mkAlternateOnly, MaxElem, ImgList, Seen);
}

void TKeyList::GetImageList(const QStringList& KeyWordList, int MaxElem, QStringList& ImgList,
                            const TSearchOptions& Options) const {
  ImgList.clear();
  QSet<QString> seen;
  QStringList words = KeyWordList;
  Pass(words, mEquals, MaxElem, ImgList, seen);
  if (Options.SearchSource == 0)
    Pass(words, mContains, MaxElem, ImgList, seen);
  if (!Options.WideSearch)
    return;
  // Example: the words "GATTINO" and "RE". Round one gives "GATTIN" and clears "RE"; the next
  // rounds give "GATTI" and then "GATT". Round four clears "GATT", nothing is shortened, and the
  // loop ends.
  for (;;) {
    bool shortened = false;
    for (QString& w : words) {
      if (w.size() < 5) {
        w.clear();
      } else {
        w.chop(1);
        shortened = true;
      }
    }
    if (!shortened)
      break;
    Pass(words, mBeginsWith, MaxElem, ImgList, seen);
  }
}

QByteArray TKeyList::IniText() const {
  QByteArray out;
  // The numbers run across the whole file instead of starting again in each section.
  int number = 0;
  for (const TKey& key : FKeys) {
    out += '[' + key.KeyWord.toUtf8() + "]\n";
    for (const TImg& img : key.Images) {
      out += QByteArray::number(number++) + '=' + img.name.toUtf8() + '|' +
             (img.Border ? "-1" : "0") + '|' + (img.MainKey ? "-1" : "0") + '\n';
    }
  }
  return out;
}

bool TKeyList::SaveIni() {
  if (!Modified || IniFileName.isEmpty())
    return true;
  QSaveFile file(IniFileName);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  file.write(IniText());
  // QSaveFile remembers a failed write, and commit then keeps the old file; Modified therefore
  // stays set.
  if (!file.commit())
    return false;
  Modified = false;
  return true;
}
