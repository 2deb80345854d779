/*
 * Builds a list of source pictures for a clip-art catalogue from two collections: OpenMoji emoji
 * described by Emojibase labels, and a folder tree of Open Clip Art SVG files. TRecipe::Load reads
 * the tab-separated recipe tables, which map OpenMoji groups and Clip Art folders to category ids
 * and list frame patterns and ignored tags; both readers then take the loaded recipe. ReadOpenMoji
 * and ReadOpenClipArt each append TSourcePicture entries with English and Italian names and
 * keywords. Italian words come from Emojibase where it has them, otherwise from the TTranslator,
 * which ReadOpenMoji first feeds with English–Italian label pairs. A mapping of "-" leaves a group
 * or folder out, and pictures matched as frames go to the "cornici" category.
 */
#include "ClipartSources.h"

#include "Translations.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace {

// Lines starting with '#' and blank lines are skipped. Every other line must split into exactly
// Columns tab-separated cells, and each cell is trimmed. The first bad line sets Error to the file
// name and that line and returns false, but rows already appended stay in Rows.
bool ReadTable(const QString& FileName, int Columns, std::vector<QStringList>& Rows,
               QString& Error) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly)) {
    Error = QStringLiteral("cannot read %1").arg(FileName);
    return false;
  }
  for (const QString& raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
    if (raw.startsWith(QLatin1Char('#')) || raw.trimmed().isEmpty())
      continue;
    const QStringList cols = raw.split(QLatin1Char('\t'));
    if (cols.size() != Columns) {
      Error = QStringLiteral("%1: expected %2 columns: %3").arg(FileName).arg(Columns).arg(raw);
      return false;
    }
    QStringList trimmed;
    for (const QString& c : cols)
      trimmed.append(c.trimmed());
    Rows.push_back(trimmed);
  }
  return true;
}

// On failure the result is a null document and Error is set. A successful call leaves Error
// untouched, so when several calls share one Error it holds the message of the last call that
// failed.
QJsonDocument ReadJson(const QString& FileName, QString& Error) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly)) {
    Error = QStringLiteral("cannot read %1").arg(FileName);
    return {};
  }
  QJsonParseError parse;
  QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
  if (doc.isNull())
    Error = QStringLiteral("%1: %2").arg(FileName, parse.errorString());
  return doc;
}

// Emojibase leaves out the variation selector that OpenMoji keeps in some file names.
QString EmojiKey(QString Hexcode) {
  // Both forms are removed so the selector goes whether it sits after a code point or before one,
  // and the result is upper-cased so letter case never blocks a match, e.g. "2764-fe0f" gives
  // "2764".
  Hexcode.remove(QStringLiteral("-FE0F"));
  Hexcode.remove(QStringLiteral("FE0F-"));
  return Hexcode.toUpper();
}

// "cat, , pet " gives "cat" and "pet": each piece is trimmed and empty pieces are dropped.
QStringList SplitTags(const QString& Text) {
  QStringList tags;
  for (const QString& t : Text.split(QLatin1Char(',')))
    if (!t.trimmed().isEmpty())
      tags.append(t.trimmed());
  return tags;
}

// A value that is not an array gives an empty list. Elements that are not strings become empty
// strings, and AddKeys later drops those.
QStringList JsonStrings(const QJsonValue& Value) {
  QStringList out;
  for (const QJsonValue& v : Value.toArray())
    out.append(v.toString());
  return out;
}

// Adds cleaned keywords that are neither ignored nor already listed nor the name itself.
void AddKeys(QStringList& Keys, const QStringList& Candidates, const QString& Name,
             const QSet<QString>& Ignored) {
  for (const QString& c : Candidates) {
    // Comparisons are made after cleaning, so "Cat!" and "cat" count as the same keyword. Ignored
    // must therefore hold cleaned words, and TRecipe::Load inserts them that way.
    const QString k = CleanKeyword(c);
    if (k.isEmpty() || k == Name || Ignored.contains(k) || Keys.contains(k))
      continue;
    Keys.append(k);
  }
}

// Returns the text between the first Open found at or after From and the next Close. The result is
// empty when Open starts at or after Until, or when Close starts after Until. *End is set just
// past Close only on success, so a caller can tell an empty span that was found from no match at
// all.
QString Between(const QString& Text, const QString& Open, const QString& Close, qsizetype From,
                qsizetype Until, qsizetype* End = nullptr) {
  const qsizetype a = Text.indexOf(Open, From);
  if (a < 0 || a >= Until)
    return {};
  const qsizetype b = Text.indexOf(Close, a + Open.size());
  if (b < 0 || b > Until)
    return {};
  if (End)
    *End = b + Close.size();
  return Text.mid(a + Open.size(), b - a - Open.size());
}

// Decodes the five named XML entities and trims the result. Numeric character references are left
// as they are.
QString XmlText(QString Text) {
  Text.replace(QLatin1String("&amp;"), QLatin1String("&"));
  Text.replace(QLatin1String("&lt;"), QLatin1String("<"));
  Text.replace(QLatin1String("&gt;"), QLatin1String(">"));
  Text.replace(QLatin1String("&quot;"), QLatin1String("\""));
  Text.replace(QLatin1String("&apos;"), QLatin1String("'"));
  return Text.trimmed();
}

struct TClipArtMeta {
  QString Title, Author;
  QStringList Subjects;
};

// The metadata block of an Open Clip Art file: its work's title, subjects and creator.
TClipArtMeta ReadMeta(const QByteArray& Svg) {
  TClipArtMeta meta;
  const QString text = QString::fromUtf8(Svg);
  // The search covers only the first cc:Work element; if its closing tag is missing, it runs to
  // the end of the text.
  const qsizetype work = text.indexOf(QLatin1String("<cc:Work"));
  if (work < 0)
    return meta;
  qsizetype workEnd = text.indexOf(QLatin1String("</cc:Work>"), work);
  if (workEnd < 0)
    workEnd = text.size();
  meta.Title = XmlText(
      Between(text, QStringLiteral("<dc:title>"), QStringLiteral("</dc:title>"), work, workEnd));
  const QString subject =
      Between(text, QStringLiteral("<dc:subject>"), QStringLiteral("</dc:subject>"), work, workEnd);
  // Each pass takes the next rdf:li after "at". When none is left, Between leaves "end" unchanged,
  // so end <= at ends the loop. Items that are empty after decoding are skipped.
  qsizetype at = 0, end = 0;
  for (;;) {
    const QString li = Between(subject, QStringLiteral("<rdf:li>"), QStringLiteral("</rdf:li>"), at,
                               subject.size(), &end);
    if (end <= at)
      break;
    at = end;
    if (!XmlText(li).isEmpty())
      meta.Subjects.append(XmlText(li));
  }
  const QString creator =
      Between(text, QStringLiteral("<dc:creator>"), QStringLiteral("</dc:creator>"), work, workEnd);
  // The author is the dc:title nested inside dc:creator, so it is looked for only within the
  // creator text.
  meta.Author = XmlText(Between(creator, QStringLiteral("<dc:title>"),
                                QStringLiteral("</dc:title>"), 0, creator.size()));
  return meta;
}

// A name from the file name, without the author's name and the running number that Open Clip
// Art file names carry ("bananas_nicu_buculei_01.svg" by Nicu Buculei gives "bananas").
QString NameFromFile(const QString& FileName, const QString& Author) {
  QString stem = QFileInfo(FileName).completeBaseName();
  static const QRegularExpression separators(QStringLiteral("[_\\-\\s.]+"));
  static const QRegularExpression digits(QStringLiteral("^\\d+$"));
  const QStringList authorWords = CleanKeyword(Author).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  QStringList words;
  // Splits on underscores, hyphens, whitespace and dots, then drops all-digit words and words of
  // one character.
  for (const QString& raw : stem.split(separators, Qt::SkipEmptyParts)) {
    const QString w = raw.toLower();
    if (digits.match(w).hasMatch() || w.size() < 2)
      continue;
    // File names cut the author's name short: "architetto_fra" for Architetto Francesco.
    const bool author = std::any_of(authorWords.begin(), authorWords.end(), [&](const QString& a) {
      // A prefix match needs at least three letters, so "fra" matches "francesco" while a
      // two-letter word is dropped only if it equals an author word. A real word that matches the
      // author is dropped as well.
      return a == w || (w.size() >= 3 && a.startsWith(w));
    });
    if (!author)
      words.append(w);
  }
  return CleanKeyword(words.join(QLatin1Char(' ')));
}

// Collection names stand in place of a title in some files ("Part of the Flat Icon Collection").
bool IsCollectionTitle(const QString& Title) {
  static const QRegularExpression junk(
      QStringLiteral("part of|clipart by|collection|theme|iconset|icon set|\\bsvg\\b|untitled"),
      QRegularExpression::CaseInsensitiveOption);
  // An empty title counts as a collection title, so the name then comes from the file name.
  return Title.isEmpty() || junk.match(Title).hasMatch();
}

} // namespace

// Lower-cases the text, turns curly single quotes into a straight apostrophe, and keeps letters,
// digits, apostrophes and hyphens. Each run of other characters becomes one space, with none at
// the start or end. For example, "  Hot-Dog!! (food)" gives "hot-dog food".
QString CleanKeyword(const QString& Text) {
  QString out;
  out.reserve(Text.size());
  bool blank = false;
  for (QChar c : Text.toLower()) {
    if (c == QChar(0x2019) || c == QChar(0x2018))
      c = QLatin1Char('\'');
    if (c.isLetterOrNumber() || c == QLatin1Char('\'') || c == QLatin1Char('-')) {
      if (blank && !out.isEmpty())
        out.append(QLatin1Char(' '));
      blank = false;
      out.append(c);
    } else {
      blank = true;
    }
  }
  return out;
}

// Reads the five tables in a fixed order and stops at the first failure, possibly leaving members
// partly filled. Rows is cleared between tables because ReadTable appends to it. For a duplicate
// key in a mapping table, the later line wins.
bool TRecipe::Load(const QString& Dir, QString& Error) {
  std::vector<QStringList> rows;
  if (!ReadTable(Dir + QStringLiteral("/categories.tsv"), 3, rows, Error))
    return false;
  for (const auto& r : rows)
    Categories.push_back({r[0], r[1], r[2]});
  rows.clear();
  if (!ReadTable(Dir + QStringLiteral("/openmoji.tsv"), 2, rows, Error))
    return false;
  for (const auto& r : rows)
    OpenMojiGroups.insert(r[0], r[1]);
  rows.clear();
  if (!ReadTable(Dir + QStringLiteral("/openclipart.tsv"), 2, rows, Error))
    return false;
  for (const auto& r : rows)
    OpenClipArtDirs.insert(r[0], r[1]);
  rows.clear();
  if (!ReadTable(Dir + QStringLiteral("/frames.tsv"), 1, rows, Error))
    return false;
  for (const auto& r : rows)
    Frames.insert(r[0]);
  rows.clear();
  if (!ReadTable(Dir + QStringLiteral("/ignored-tags.txt"), 1, rows, Error))
    return false;
  for (const auto& r : rows)
    IgnoredTags.insert(CleanKeyword(r[0]));
  // Iterating a QHash yields its values, so this checks category ids, not keys. "-" is allowed
  // because it means the source is left out.
  for (const auto* map : {&OpenMojiGroups, &OpenClipArtDirs}) {
    for (const QString& id : *map) {
      if (id != QLatin1String("-") && !HasCategory(id)) {
        Error = QStringLiteral("unknown category %1 in the recipe").arg(id);
        return false;
      }
    }
  }
  // The readers put frames into "cornici", so that category must exist.
  if (!HasCategory(QStringLiteral("cornici"))) {
    Error = QStringLiteral("the recipe has no frames category");
    return false;
  }
  return true;
}

bool TRecipe::HasCategory(const QString& Id) const {
  return std::any_of(Categories.begin(), Categories.end(),
                     [&](const TCategoryName& c) { return c.Id == Id; });
}

bool TRecipe::IsFrame(const QString& SourceId) const {
  if (Frames.contains(QLatin1Char('!') + SourceId))
    return false;
  if (Frames.contains(SourceId))
    return true;
  for (const QString& f : Frames)
    if (f.endsWith(QLatin1Char('*')) && SourceId.startsWith(f.chopped(1)))
      return true;
  return false;
}

bool ReadOpenMoji(const QString& OpenMojiDir, const QString& EmojibaseDir, const TRecipe& Recipe,
                  TTranslator& Translator, std::vector<TSourcePicture>& Out, QString& Error) {
  // All three files are read before the check, so Error reports the last one that failed.
  const QJsonDocument list = ReadJson(OpenMojiDir + QStringLiteral("/data/openmoji.json"), Error);
  const QJsonDocument it = ReadJson(EmojibaseDir + QStringLiteral("/it/data.json"), Error);
  const QJsonDocument en = ReadJson(EmojibaseDir + QStringLiteral("/en/data.json"), Error);
  if (list.isNull() || it.isNull() || en.isNull())
    return false;
  QHash<QString, QJsonObject> italian, english;
  // The maps are keyed by EmojiKey so that OpenMoji codes carrying a variation selector still find
  // their Emojibase entry.
  for (const QJsonValue& v : it.array())
    italian.insert(EmojiKey(v[QLatin1String("hexcode")].toString()), v.toObject());
  for (const QJsonValue& v : en.array())
    english.insert(EmojiKey(v[QLatin1String("hexcode")].toString()), v.toObject());
  // Emoji with names in both languages teach the translator first.
  for (auto e = english.cbegin(); e != english.cend(); ++e) {
    if (auto i = italian.constFind(e.key()); i != italian.cend())
      Translator.AddEmojiPair((*e)[QLatin1String("label")].toString(),
                              (*i)[QLatin1String("label")].toString());
  }

  for (const QJsonValue& v : list.array()) {
    const QJsonObject o = v.toObject();
    // Skin-tone variants are skipped. Converting through QVariant means a number or a string both
    // count as set.
    if (!o[QLatin1String("skintone")].toVariant().toString().isEmpty())
      continue;
    const QString group = o[QLatin1String("group")].toString();
    const QString subgroup = o[QLatin1String("subgroups")].toString();
    // The lookup tries "group/subgroup" first and falls back to the whole group. If neither is
    // mapped, the whole read fails, while "-" only skips the entry.
    QString category = Recipe.OpenMojiGroups.value(group + QLatin1Char('/') + subgroup,
                                                   Recipe.OpenMojiGroups.value(group));
    if (category.isEmpty()) {
      Error = QStringLiteral("OpenMoji group %1/%2 is not in the recipe").arg(group, subgroup);
      return false;
    }
    if (category == QLatin1String("-"))
      continue;
    const QString hexcode = o[QLatin1String("hexcode")].toString();
    TSourcePicture p;
    p.SourceId = QStringLiteral("openmoji:") + hexcode;
    p.SvgPath = OpenMojiDir + QStringLiteral("/color/svg/") + hexcode + QStringLiteral(".svg");
    // Entries without a colour SVG are skipped without an error.
    if (!QFileInfo::exists(p.SvgPath))
      continue;
    p.FromOpenMoji = true;
    p.Author = o[QLatin1String("openmoji_author")].toString();
    const QString key = EmojiKey(hexcode);
    const QJsonObject e = english.value(key), i = italian.value(key);
    // The English name is the Emojibase label when there is one, otherwise the OpenMoji
    // annotation. An entry whose cleaned name is empty is skipped.
    p.NameEn = CleanKeyword(e.isEmpty() ? o[QLatin1String("annotation")].toString()
                                        : e[QLatin1String("label")].toString());
    if (p.NameEn.isEmpty())
      continue;
    // Keywords are added from Emojibase tags first, then OpenMoji tags, then openmoji_tags.
    // AddKeys keeps the first occurrence of each, so earlier sources come first.
    AddKeys(p.KeysEn, JsonStrings(e[QLatin1String("tags")]), p.NameEn, Recipe.IgnoredTags);
    AddKeys(p.KeysEn, SplitTags(o[QLatin1String("tags")].toString()), p.NameEn, Recipe.IgnoredTags);
    AddKeys(p.KeysEn, SplitTags(o[QLatin1String("openmoji_tags")].toString()), p.NameEn,
            Recipe.IgnoredTags);
    if (!i.isEmpty()) {
      p.NameIt = CleanKeyword(i[QLatin1String("label")].toString());
      AddKeys(p.KeysIt, JsonStrings(i[QLatin1String("tags")]), p.NameIt, Recipe.IgnoredTags);
    } else {
      // Without Emojibase Italian data, the first translation becomes the name and the rest become
      // keywords. Each English keyword's translations add further Italian keywords. If nothing is
      // translated, NameIt stays empty.
      const QStringList name = Translator.Translate(p.NameEn);
      if (!name.isEmpty()) {
        p.NameIt = name.first();
        AddKeys(p.KeysIt, name.mid(1), p.NameIt, Recipe.IgnoredTags);
      }
      for (const QString& k : p.KeysEn)
        AddKeys(p.KeysIt, Translator.Translate(k), p.NameIt, Recipe.IgnoredTags);
    }
    // Frame matching overrides the category taken from the group.
    p.Border = Recipe.IsFrame(p.SourceId);
    p.Category = p.Border ? QStringLiteral("cornici") : category;
    Out.push_back(std::move(p));
  }
  return true;
}

bool ReadOpenClipArt(const QString& Dir, const TRecipe& Recipe, const TTranslator& Translator,
                     qint64 MaxBytes, std::vector<TSourcePicture>& Out, QString& Error) {
  if (!QFileInfo(Dir).isDir()) {
    Error = QStringLiteral("no Open Clip Art folder at %1").arg(Dir);
    return false;
  }
  struct TFile {
    QString Rel, Path, Category;
    QByteArray Bytes;
  };
  // One file per content; the most specific folder holding it wins.
  std::map<QByteArray, TFile> byContent;
  QDirIterator walk(Dir, {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
  const QDir root(Dir);
  while (walk.hasNext()) {
    const QString path = walk.next();
    const QString rel = root.relativeFilePath(path);
    QString folder = QFileInfo(rel).path();
    QString category;
    // Walks up from the file's folder, and the first folder listed in the recipe gives the
    // category. For "animals/cats/x.svg", "animals/cats" is tried before "animals". Files at the
    // top level never get a category.
    for (QString f = folder; !f.isEmpty() && f != QLatin1String(".");) {
      if (auto c = Recipe.OpenClipArtDirs.constFind(f); c != Recipe.OpenClipArtDirs.cend()) {
        category = *c;
        break;
      }
      const qsizetype slash = f.lastIndexOf(QLatin1Char('/'));
      f = slash < 0 ? QString() : f.left(slash);
    }
    if (category.isEmpty() || category == QLatin1String("-"))
      continue;
    QFile file(path);
    // Files larger than MaxBytes are skipped before being read, and so are files that cannot be
    // opened.
    if (file.size() > MaxBytes || !file.open(QIODevice::ReadOnly))
      continue;
    TFile f{rel, path, category, file.readAll()};
    const QByteArray hash = QCryptographicHash::hash(f.Bytes, QCryptographicHash::Sha1);
    auto known = byContent.find(hash);
    if (known == byContent.end()) {
      byContent.emplace(hash, std::move(f));
      continue;
    }
    // The deeper path wins, and at equal depth the lexicographically smaller path wins, so the
    // choice does not depend on walk order.
    const auto depth = [](const QString& r) { return r.count(QLatin1Char('/')); };
    if (depth(rel) > depth(known->second.Rel) ||
        (depth(rel) == depth(known->second.Rel) && rel < known->second.Rel))
      known->second = std::move(f);
  }

  // The pointers into byContent stay valid because std::map nodes do not move and nothing more is
  // inserted. All titles are counted before any file is named.
  std::vector<std::pair<TFile*, TClipArtMeta>> files;
  QHash<QString, int> titleUse;
  for (auto& [hash, f] : byContent) {
    TClipArtMeta meta = ReadMeta(f.Bytes);
    titleUse[CleanKeyword(meta.Title)] += 1;
    files.emplace_back(&f, std::move(meta));
  }
  // The map is ordered by hash, so sorting by relative path gives output in path order.
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.first->Rel < b.first->Rel; });
  for (auto& [f, meta] : files) {
    TSourcePicture p;
    p.SourceId = QStringLiteral("openclipart:") + f->Rel;
    p.SvgPath = f->Path;
    p.Author = meta.Author;
    const QString title = CleanKeyword(meta.Title);
    // A title shared by several files names a collection, not the picture.
    p.NameEn = (IsCollectionTitle(meta.Title) || titleUse.value(title) >= 3)
                   ? NameFromFile(f->Rel, meta.Author)
                   : title;
    // If the file name gives nothing, the title is used after all, even a collection title. A file
    // with neither is skipped.
    if (p.NameEn.isEmpty())
      p.NameEn = title;
    if (p.NameEn.isEmpty())
      continue;
    AddKeys(p.KeysEn, meta.Subjects, p.NameEn, Recipe.IgnoredTags);
    // Italian words here always come from the translator, so NameIt may stay empty.
    const QStringList name = Translator.Translate(p.NameEn);
    if (!name.isEmpty()) {
      p.NameIt = name.first();
      AddKeys(p.KeysIt, name.mid(1), p.NameIt, Recipe.IgnoredTags);
    }
    for (const QString& k : p.KeysEn)
      AddKeys(p.KeysIt, Translator.Translate(k), p.NameIt, Recipe.IgnoredTags);
    p.Border = Recipe.IsFrame(p.SourceId);
    p.Category = p.Border ? QStringLiteral("cornici") : f->Category;
    Out.push_back(std::move(p));
  }
  return true;
}
