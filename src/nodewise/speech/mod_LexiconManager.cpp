/*
 * Manages pronunciation lexicons kept as ".ldm" ini files, each with a "Name" section of localised
 * names and a "Words" section of "lang|orig|dest" entries. An order list of "name=1" or "name=0"
 * lines says which lexicons are enabled and in what sequence; a separate "correct" lexicon is
 * always applied last. Transform rewrites a text by applying each enabled lexicon in order and
 * records every replacement, so that GetOriginalPos can map a position in the rewritten text back
 * to the original. LoadLexiconsFromFolder fills everything, the edit methods mark lexicons or the
 * order as modified, and Save writes only what changed.
 */
#include "mod_LexiconManager.h"

#include "TIniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString Extension = QStringLiteral(".ldm");
const QString CorrectName = QStringLiteral("correct");
const QString UserName = QStringLiteral("user");

// Splits at the first '=' only, so "a=b=c" gives the name "a" and, through ValueOf, the value
// "b=c".
QString NameOf(const QString& Line) {
  return Line.section(QLatin1Char('='), 0, 0);
}

QString ValueOf(const QString& Line) {
  return Line.section(QLatin1Char('='), 1);
}

} // namespace

// ---- TLexicon ----

void TLexicon::Assign(const TLexicon& Other) {
  *this = Other;
}

// State is reset before the file check, so a missing file gives an empty lexicon named after the
// last path component; FLexFile keeps the path without its extension.
void TLexicon::Load(const QString& aLexName) {
  FWords.clear();
  FNamesLocale.clear();
  FModified = false;
  FLexFile = aLexName;
  FLexName = QFileInfo(aLexName).fileName();
  const QString file = aLexName + Extension;
  if (!QFileInfo::exists(file))
    return;
  TIniFile ini(file);
  FNamesLocale = ini.ReadSectionValues(QStringLiteral("Name"));
  for (const QString& line : ini.ReadSectionValues(QStringLiteral("Words"))) {
    // The entry's key is ignored. Lines with fewer than three '|' fields are skipped, and any
    // fields after the third are ignored.
    const QStringList fields = ValueOf(line).split(QLatin1Char('|'));
    if (fields.size() < 3)
      continue;
    const QString lang = fields[0].trimmed();
    // Words are stored lower-case, which is why GetWord, AddUpdateWord and DeleteWord lower their
    // key before comparing.
    const QString orig = fields[1].toLower();
    const QString dest = fields[2].toLower();
    auto it = std::find_if(FWords.begin(), FWords.end(), [&](const TLexiconWord& w) {
      return w.Lang.compare(lang, Qt::CaseInsensitive) == 0 && w.Orig == orig;
    });
    // A repeated language and word keeps the position of the first line but takes the translation
    // of the last.
    if (it != FWords.end())
      it->DestMain = dest;
    else
      FWords.push_back({lang, orig, dest});
  }
  SortWordsByLength();
}

void TLexicon::SortWordsByLength() {
  // Sorting longest-first makes a longer entry replace before its shorter parts (e.g. "new york"
  // before "york"); the stable sort keeps file order among words of equal length.
  std::erase_if(FWords, [](const TLexiconWord& w) { return w.Orig.isEmpty(); });
  std::stable_sort(FWords.begin(), FWords.end(), [](const TLexiconWord& a, const TLexiconWord& b) {
    return a.Orig.size() > b.Orig.size();
  });
}

bool TLexicon::Save() {
  if (FLexFile.isEmpty())
    return false;
  // Only words whose language appears in Codes are kept, grouped in the order of Codes; the words
  // of other languages are dropped from FWords as well.
  std::vector<TLexiconWord> ordered;
  for (const QString& code : Codes)
    for (const TLexiconWord& w : FWords)
      if (w.Lang.compare(code, Qt::CaseInsensitive) == 0)
        ordered.push_back(w);
  FWords = ordered;
  const QFileInfo info(FLexFile + Extension);
  // The file is written fresh under a lower-cased name. Words with an empty translation are
  // skipped, and keys are numbered from 1 without gaps.
  const QString file = info.dir().filePath(info.fileName().toLower());
  QFile::remove(file);
  TIniFile ini(file);
  for (const QString& line : FNamesLocale)
    ini.WriteString(QStringLiteral("Name"), NameOf(line), ValueOf(line));
  int n = 0;
  for (const TLexiconWord& w : FWords) {
    if (w.DestMain.isEmpty())
      continue;
    ini.WriteString(QStringLiteral("Words"), QString::number(++n),
                    w.Lang + QLatin1Char('|') + w.Orig + QLatin1Char('|') + w.DestMain);
  }
  const bool ok = ini.UpdateFile();
  if (ok)
    FModified = false;
  return ok;
}

// Falls back to the file name when no localised name matches the code.
QString TLexicon::GetNameLocale(const QString& aCode) const {
  for (const QString& line : FNamesLocale)
    if (NameOf(line).compare(aCode, Qt::CaseInsensitive) == 0)
      return ValueOf(line);
  return FLexName;
}

void TLexicon::AddUpdateNameLocale(const QString& aLangCode, const QString& aNameLocale) {
  // Deleting first means an update moves the name to the end of the list rather than duplicating
  // it.
  DeleteNameLocale(aLangCode);
  FNamesLocale << aLangCode + QLatin1Char('=') + aNameLocale;
  FModified = true;
}

void TLexicon::DeleteNameLocale(const QString& aLangCode) {
  FNamesLocale.removeIf([&](const QString& line) {
    return NameOf(line).compare(aLangCode, Qt::CaseInsensitive) == 0;
  });
  FModified = true;
}

const TLexiconWord* TLexicon::GetWord(const QString& aLanguage, const QString& aWord) const {
  const QString lower = aWord.toLower();
  for (const TLexiconWord& w : FWords)
    if (w.Lang == aLanguage && w.Orig == lower)
      return &w;
  return nullptr;
}

void TLexicon::AddUpdateWord(const QString& aLangCode, const QString& aOrig, const QString& aDest) {
  const QString orig = aOrig.toLower();
  for (TLexiconWord& w : FWords) {
    if (w.Lang == aLangCode && w.Orig == orig) {
      w.DestMain = aDest.toLower();
      FModified = true;
      return;
    }
  }
  // A new word is re-sorted so the longest-first order that Transform relies on still holds.
  FWords.push_back({aLangCode, orig, aDest.toLower()});
  SortWordsByLength();
  FModified = true;
}

void TLexicon::DeleteWord(const QString& aLangCode, const QString& aOrig) {
  const QString orig = aOrig.toLower();
  std::erase_if(FWords,
                [&](const TLexiconWord& w) { return w.Lang == aLangCode && w.Orig == orig; });
  FModified = true;
}

// ---- TLexiconManager ----

TLexiconManager::TLexiconManager() : FCorrectLex(std::make_unique<TLexicon>()) {}

QString TLexiconManager::UserLexiconFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
      .filePath(QStringLiteral("Lexicons"));
}

QString TLexiconManager::UserOrderFile() {
  return QDir(UserLexiconFolder()).filePath(QStringLiteral("order.ini"));
}

TLexiconManager::~TLexiconManager() = default;

void TLexiconManager::Clear() {
  FLexicons.clear();
  FOrder.clear();
  FOrderFile.clear();
  FReplacements.clear();
  FCorrectLex = std::make_unique<TLexicon>();
}

// Lexicons are deep-copied, so edits to the copy do not reach Other.
void TLexiconManager::Assign(const TLexiconManager& Other) {
  if (&Other == this)
    return;
  Clear();
  Enabled = Other.Enabled;
  FOrderFile = Other.FOrderFile;
  FOrderMod = Other.FOrderMod;
  FNoneAlias = Other.FNoneAlias;
  ActionsFile = Other.ActionsFile;
  for (const auto& lex : Other.FLexicons)
    FLexicons.push_back(std::make_unique<TLexicon>(*lex));
  *FCorrectLex = *Other.FCorrectLex;
  FOrder = Other.FOrder;
  FReplacements = Other.FReplacements;
}

TLexicon* TLexiconManager::LoadLexiconFromFile(const QString& aLexName) {
  auto lex = std::make_unique<TLexicon>();
  lex->Load(aLexName);
  // Names are compared case-insensitively; a duplicate is discarded and null is returned, so the
  // first file loaded keeps the name.
  if (GetLexiconFromName(lex->LexName()))
    return nullptr;
  FLexicons.push_back(std::move(lex));
  return FLexicons.back().get();
}

void TLexiconManager::LoadLexiconsFromFolder(const QString& aFolder, const QString& aOrderFile) {
  Clear();
  const QDir dir(aFolder);
  // Files are taken in name order; "correct" is skipped here because it is held apart in
  // FCorrectLex.
  for (const QFileInfo& f : dir.entryInfoList(QDir::Files, QDir::Name)) {
    if (!f.fileName().endsWith(Extension, Qt::CaseInsensitive))
      continue;
    const QString base = f.fileName().chopped(Extension.size());
    if (base.compare(CorrectName, Qt::CaseInsensitive) == 0)
      continue;
    LoadLexiconFromFile(dir.filePath(base));
  }
  FOrderFile = aOrderFile;
  // The order file's lines are kept as read, and lexicons it lacks are appended disabled; lines
  // naming no loaded lexicon stay and are passed over by Transform.
  if (!aOrderFile.isEmpty() && QFileInfo::exists(aOrderFile))
    FOrder = TIniFile(aOrderFile).ReadSectionValues(QStringLiteral("Lexicons"));
  for (const auto& lex : FLexicons)
    if (OrderIndex(lex->LexName()) < 0)
      FOrder << lex->LexName() + QStringLiteral("=0");
  // Re-setting "user" with its own state moves it to the front of the order.
  if (OrderIndex(UserName) >= 0)
    SetUserDictionary(GetUserDictionary());
  FOrderMod = false;
  FCorrectLex->Load(dir.filePath(CorrectName));
}

int TLexiconManager::OrderIndex(const QString& aName) const {
  for (int i = 0; i < FOrder.size(); ++i)
    if (NameOf(FOrder[i]).compare(aName, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

void TLexiconManager::EnableLexicon(const QString& aLexName, bool aEnabled) {
  const int i = OrderIndex(aLexName);
  if (i >= 0)
    FOrder[i] = NameOf(FOrder[i]) + (aEnabled ? QStringLiteral("=1") : QStringLiteral("=0"));
}

// FReplacements is cleared on each call, so GetOriginalPos always refers to the most recent
// Transform.
QString TLexiconManager::Transform(const QString& aLanguage, const QString& aText) {
  if (!Enabled)
    return aText;
  FReplacements.clear();
  QString work = aText;
  QString out = aText;
  for (const QString& line : FOrder) {
    if (ValueOf(line).trimmed() != QLatin1String("1"))
      continue;
    if (const TLexicon* lex = GetLexiconFromName(NameOf(line)))
      ApplyLexicon(*lex, aLanguage, work, out);
  }
  ApplyLexicon(*FCorrectLex, aLanguage, work, out);
  return out;
}

void TLexiconManager::ApplyLexicon(const TLexicon& Lex, const QString& aLanguage, QString& Work,
                                   QString& Out) {
  for (const TLexiconWord& w : Lex.GetWords()) {
    if (w.Orig.isEmpty() || w.DestMain.isEmpty())
      continue;
    // The entry's language is a prefix of the requested one, so an entry for "it" applies to both
    // "it-IT" and "it-CH".
    if (!aLanguage.startsWith(w.Lang, Qt::CaseInsensitive))
      continue;
    ReplaceWord(w, Work, Out);
  }
}

// Only letters bound a word: "cat" is rejected inside "cats" but accepted in "cat," or "cat2".
bool TLexiconManager::IsWholeWordAt(const QString& Text, const QString& Word, int Index) {
  if (Index < 0 || Index + Word.size() > Text.size())
    return false;
  if (QStringView(Text).mid(Index, Word.size()).compare(Word, Qt::CaseInsensitive) != 0)
    return false;
  const qsizetype after = Index + Word.size();
  if (Index > 0 && Text.at(Index - 1).isLetter())
    return false;
  if (after < Text.size() && Text.at(after).isLetter())
    return false;
  return true;
}

void TLexiconManager::ReplaceWord(const TLexiconWord& W, QString& Work, QString& Out) {
  const int written = int(W.Orig.size());
  const int said = int(W.DestMain.size());
  int i = 0;
  while (i + written <= Work.size()) {
    const int at = int(Work.indexOf(W.Orig, i, Qt::CaseInsensitive));
    if (at < 0)
      break;
    if (!IsWholeWordAt(Work, W.Orig, at)) {
      i = at + 1;
      continue;
    }
    // Masked in the working copy, so that no later entry matches inside the replacement.
    Work.replace(at, written, QString(said, QLatin1Char('.')));
    Out.replace(at, written, W.DestMain);
    // Records are 1-based and inclusive. For example, "dr" replaced by "doctor" at index 0 gives
    // Start 1, Last 6 and Delta 4.
    const int start = at + 1;
    const int delta = said - written;
    // Earlier records that lie after this point move by the change in length.
    for (TReplacement& r : FReplacements) {
      if (r.Start > start) {
        r.Start += delta;
        r.Last += delta;
      }
    }
    FReplacements.push_back({start, start + said - 1, delta});
    i = at + std::max(1, said);
  }
}

// Tracing "dr x" with "dr" replaced by "doctor": position 8 (the 'x' in "doctor x") lies after
// Last 6, so Delta 4 is subtracted and gives 4, the 'x' in "dr x". Position 3, inside the
// replacement, maps to its Start, 1.
int TLexiconManager::GetOriginalPos(int aPos) const {
  if (!Enabled)
    return aPos;
  int pos = aPos;
  for (const TReplacement& r : FReplacements)
    if (r.Start <= aPos && aPos <= r.Last)
      pos = r.Start;
  int shift = 0;
  for (const TReplacement& r : FReplacements)
    if (r.Last < pos)
      shift += r.Delta;
  return pos - shift;
}

bool TLexiconManager::Save() {
  bool ok = true;
  // Every save is attempted even after a failure, and the result is true only if all of them
  // succeed. FOrderMod stays set when the order file could not be written.
  if (!FOrderFile.isEmpty() && FOrderMod) {
    QFile::remove(FOrderFile);
    TIniFile ini(FOrderFile);
    for (const QString& line : FOrder)
      ini.WriteString(QStringLiteral("Lexicons"), NameOf(line), ValueOf(line));
    ok = ini.UpdateFile() && ok;
    FOrderMod = !ok;
  }
  for (const auto& lex : FLexicons)
    if (lex->Modified())
      ok = lex->Save() && ok;
  if (FCorrectLex->Modified())
    ok = FCorrectLex->Save() && ok;
  return ok;
}

TLexicon* TLexiconManager::GetLexiconFromIndex(int Index) const {
  return Index >= 0 && Index < LexiconCount() ? FLexicons[size_t(Index)].get() : nullptr;
}

TLexicon* TLexiconManager::GetLexiconFromName(const QString& aName) const {
  for (const auto& lex : FLexicons)
    if (lex->LexName().toLower() == aName.toLower())
      return lex.get();
  return nullptr;
}

TLexicon* TLexiconManager::GetLexiconFromLocaleName(const QString& aLangCode,
                                                    const QString& aLexName) const {
  for (const auto& lex : FLexicons)
    if (lex->GetNameLocale(aLangCode).compare(aLexName, Qt::CaseInsensitive) == 0)
      return lex.get();
  return nullptr;
}

// Entry 0 of the list is NoneAlias, which is also stored for GetSingleDictionary; entries with no
// loaded lexicon are shown under their raw name.
void TLexiconManager::GetLexiconNamesInLocale(const QString& aLangCode, QStringList& aList,
                                              const QString& NoneAlias, bool ExcludeUserDict) {
  FNoneAlias = NoneAlias;
  aList.clear();
  aList << NoneAlias;
  for (const QString& line : FOrder) {
    const QString name = NameOf(line);
    if (ExcludeUserDict && name.compare(UserName, Qt::CaseInsensitive) == 0)
      continue;
    const TLexicon* lex = GetLexiconFromName(name);
    aList << (lex ? lex->GetNameLocale(aLangCode) : name);
  }
}

void TLexiconManager::SetOrder(const QStringList& aOrder) {
  FOrder = aOrder;
  FOrderMod = true;
}

bool TLexiconManager::GetUserDictionary() const {
  const int i = OrderIndex(UserName);
  return i >= 0 && ValueOf(FOrder[i]).trimmed() == QLatin1String("1");
}

void TLexiconManager::SetUserDictionary(bool aUser) {
  const int i = OrderIndex(UserName);
  if (i >= 0)
    FOrder.removeAt(i);
  // The user lexicon always goes first, which is the place that GetSingleDictionary and
  // SetSingleDictionary skip by starting at index 1.
  FOrder.prepend(UserName + (aUser ? QStringLiteral("=1") : QStringLiteral("=0")));
  FOrderMod = true;
}

QString TLexiconManager::GetSingleDictionary(const QString& aLangCode) const {
  // Returns the first enabled entry after index 0, or FNoneAlias when none is enabled.
  for (int i = 1; i < FOrder.size(); ++i) {
    if (ValueOf(FOrder[i]).trimmed() != QLatin1String("1"))
      continue;
    const TLexicon* lex = GetLexiconFromName(NameOf(FOrder[i]));
    return lex ? lex->GetNameLocale(aLangCode) : NameOf(FOrder[i]);
  }
  return FNoneAlias;
}

void TLexiconManager::SetSingleDictionary(const QString& aLangCode, const QString& aLexName) {
  for (int i = 1; i < FOrder.size(); ++i) {
    const QString name = NameOf(FOrder[i]);
    const TLexicon* lex = GetLexiconFromName(name);
    // Enables only the lexicon whose localised name matches; a name that matches none, such as the
    // none alias, disables them all.
    const bool chosen =
        lex && lex->GetNameLocale(aLangCode).compare(aLexName, Qt::CaseInsensitive) == 0;
    FOrder[i] = name + (chosen ? QStringLiteral("=1") : QStringLiteral("=0"));
  }
  FOrderMod = true;
}
