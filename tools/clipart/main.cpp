// Builds the picture library installed beside the program from its free sources:
//   CLIPART.BIN              the archive of pictures and thumbnails, in categories
//   clipart.ini              Italian keywords
//   clipart-eng.ini          English keywords
//   clipart-categories.ini   the English names of the categories
//   clipart-credits.txt      licences and attributions of the pictures and keywords
// Every output is written aside and renamed into place, so an interrupted build leaves the old
// files or none, never half of one.

#include "ClipartSources.h"
#include "Thumbnails.h"
#include "Translations.h"
#include "format/ClipartArchive.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSaveFile>
#include <QThread>

#include <cstdio>
#include <map>

namespace {

void Say(const QString& Text) {
  std::fprintf(stderr, "clipart: %s\n", qPrintable(Text));
}

// Returns exit code 1, so main can return Fail(...) directly.
int Fail(const QString& Text) {
  Say(QStringLiteral("error: ") + Text);
  return 1;
}

bool WriteFile(const QString& FileName, const QByteArray& Bytes) {
  QSaveFile file(FileName);
  // Succeeds only when every byte is written and commit renames the temporary file into place;
  // otherwise the old file stays.
  return file.open(QIODevice::WriteOnly) && file.write(Bytes) == Bytes.size() && file.commit();
}

// Gives "unknown" when package.json cannot be opened, but an empty string when it opens without a
// string "version".
QString PackageVersion(const QString& PackageDir) {
  QFile file(PackageDir + QStringLiteral("/package.json"));
  if (!file.open(QIODevice::ReadOnly))
    return QStringLiteral("unknown");
  return QJsonDocument::fromJson(file.readAll()).object()[QLatin1String("version")].toString();
}

// An unreadable file gives empty bytes, with no error reported.
QByteArray ReadAll(const QString& FileName) {
  QFile file(FileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file name of the archive: the picture's name, in the code page of archive names (letters
// outside it lose their accents or are dropped), not too long, unique in its category.
QString ArchiveName(const QString& Name, QSet<QString>& Taken) {
  QString base;
  for (QChar c : Name.normalized(QString::NormalizationForm_C)) {
    // Characters below U+0100 are kept unchecked; others only when EncodeClipartName returns a
    // value other than "?".
    if (c.unicode() < 0x100 || EncodeClipartName(QString(c)).value_or("?") != "?") {
      base.append(c);
      continue;
    }
    // Otherwise the canonical decomposition splits off accents, and the character is replaced by
    // its first part when that is ASCII; if not, it is dropped.
    const QString plain = QString(c).normalized(QString::NormalizationForm_D);
    if (!plain.isEmpty() && plain.at(0).unicode() < 0x80)
      base.append(plain.at(0));
  }
  // Runs of blanks collapse to one space and the name is cut to 80 characters.
  base = base.simplified().left(80).trimmed();
  if (base.isEmpty())
    base = QStringLiteral("immagine");
  QString name = base;
  // Names are compared upper-cased, so "Cat", "cat", "CAT" become "Cat", "cat 2" and "CAT 3".
  for (int n = 2; Taken.contains(name.toUpper()); ++n)
    name = QStringLiteral("%1 %2").arg(base).arg(n);
  Taken.insert(name.toUpper());
  // The suffix is added after the check, so Taken holds names without ".svg".
  return name + QStringLiteral(".svg");
}

// A keyword list written in the order keywords first appear, numbered across the file.
class TListWriter {
public:
  void Add(const QString& KeyWord, const QString& Path, bool MainKey, bool Border) {
    const QString key = KeyWord.trimmed().toUpper();
    if (key.isEmpty())
      return;
    auto found = FIndex.find(key);
    if (found == FIndex.end()) {
      // A new key takes the next position in FKeys, which keeps keys in first-seen order.
      found = FIndex.insert(key, int(FKeys.size()));
      FKeys.push_back({key, {}});
    }
    auto& images = FKeys[*found].second;
    for (const auto& i : images)
      if (i.first == Path)
        return; // one record per image and keyword
    // The flags are border then main key, each -1 for true and 0 for false; a bordered picture's
    // main name gives "-1|-1".
    images.push_back({Path, (Border ? QStringLiteral("-1|") : QStringLiteral("0|")) +
                                (MainKey ? QStringLiteral("-1") : QStringLiteral("0"))});
  }
  // Writes a "[KEY]" section per keyword, with lines "n=path|flags". n runs across the whole file:
  // two keys with two and one images give 0, 1, then 2.
  QByteArray Text() const {
    QString out;
    int n = 0;
    for (const auto& [key, images] : FKeys) {
      out += QLatin1Char('[') + key + QStringLiteral("]\n");
      for (const auto& [path, flags] : images)
        out += QString::number(n++) + QLatin1Char('=') + path + QLatin1Char('|') + flags +
               QLatin1Char('\n');
    }
    return out.toUtf8();
  }
  int Keys() const { return int(FKeys.size()); }

private:
  // Keyword, upper case, to its position in FKeys.
  QHash<QString, int> FIndex;
  // Keywords in first-seen order, each with its (path, flags) records.
  std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>> FKeys;
};

// std::map lists authors by name; an empty name is shown as "unknown".
QString AuthorList(const std::map<QString, int>& Authors) {
  QStringList lines;
  for (const auto& [name, count] : Authors)
    lines.append(QStringLiteral("  %1 (%2)")
                     .arg(name.isEmpty() ? QStringLiteral("unknown") : name)
                     .arg(count));
  return lines.join(QLatin1Char('\n'));
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser cl;
  cl.setApplicationDescription(QStringLiteral("Builds the clip-art archive and keyword lists."));
  cl.addHelpOption();
  const QCommandLineOption openmoji(QStringLiteral("openmoji"), QStringLiteral("OpenMoji package"),
                                    QStringLiteral("dir"));
  const QCommandLineOption emojibase(
      QStringLiteral("emojibase"), QStringLiteral("Emojibase data package"), QStringLiteral("dir"));
  const QCommandLineOption openclipart(QStringLiteral("openclipart"),
                                       QStringLiteral("Open Clip Art SVG folder"),
                                       QStringLiteral("dir"));
  const QCommandLineOption recipe(QStringLiteral("recipe"), QStringLiteral("recipe folder"),
                                  QStringLiteral("dir"));
  const QCommandLineOption dict(QStringLiteral("dictionary"),
                                QStringLiteral("FreeDict English-Italian, without extension"),
                                QStringLiteral("path"));
  const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("output folder"),
                               QStringLiteral("dir"));
  const QCommandLineOption cache(QStringLiteral("cache"), QStringLiteral("thumbnail cache"),
                                 QStringLiteral("dir"));
  const QCommandLineOption thumb(QStringLiteral("thumb-size"), QStringLiteral("thumbnail side"),
                                 QStringLiteral("pixels"), QStringLiteral("48"));
  const QCommandLineOption jobs(QStringLiteral("jobs"), QStringLiteral("drawing threads"),
                                QStringLiteral("n"), QString::number(QThread::idealThreadCount()));
  const QCommandLineOption maxBytes(QStringLiteral("max-svg-bytes"),
                                    QStringLiteral("leave out larger Open Clip Art files"),
                                    QStringLiteral("bytes"), QStringLiteral("1000000"));
  cl.addOptions(
      {openmoji, emojibase, openclipart, recipe, dict, out, cache, thumb, jobs, maxBytes});
  cl.process(app);
  // Only these five are required; the dictionary and the cache are optional.
  for (const auto* o : {&openmoji, &emojibase, &openclipart, &recipe, &out})
    if (!cl.isSet(*o))
      return Fail(QStringLiteral("--%1 is required").arg(o->names().first()));
  // toInt gives 0 for text that is not a number, which the range check rejects.
  const int thumbRes = cl.value(thumb).toInt();
  if (thumbRes < 8 || thumbRes > 256)
    return Fail(QStringLiteral("--thumb-size must be 8 to 256"));

  QElapsedTimer clock;
  clock.start();
  QString error;
  TRecipe r;
  if (!r.Load(cl.value(recipe), error))
    return Fail(error);
  TTranslator translator;
  // Both readers are passed the translator, so its list and dictionary are loaded before any
  // picture is read.
  if (!translator.LoadList(cl.value(recipe) + QStringLiteral("/translations-it.tsv"), error))
    return Fail(error);
  if (cl.isSet(dict) &&
      !translator.LoadDictionary(cl.value(dict) + QStringLiteral(".index"),
                                 cl.value(dict) + QStringLiteral(".dict.dz"), error))
    return Fail(error);

  std::vector<TSourcePicture> pictures;
  if (!ReadOpenMoji(cl.value(openmoji), cl.value(emojibase), r, translator, pictures, error))
    return Fail(error);
  // OpenMoji pictures come first in pictures, so this count splits the totals between the two
  // sources.
  const std::size_t fromOpenMoji = pictures.size();
  if (!ReadOpenClipArt(cl.value(openclipart), r, translator, cl.value(maxBytes).toLongLong(),
                       pictures, error))
    return Fail(error);
  Say(QStringLiteral("%1 pictures from OpenMoji, %2 from Open Clip Art, %3 dictionary words "
                     "(%4 ms)")
          .arg(fromOpenMoji)
          .arg(pictures.size() - fromOpenMoji)
          .arg(translator.DictionaryWords())
          .arg(clock.elapsed()));

  // work[i] belongs to pictures[i]; the loop below relies on the two vectors sharing indices.
  std::vector<TThumbJob> work(pictures.size());
  for (std::size_t i = 0; i < pictures.size(); ++i)
    work[i].Svg = ReadAll(pictures[i].SvgPath);
  QElapsedTimer drawClock;
  drawClock.start();
  // A non-numeric --jobs gives 0, which MakeThumbnails runs on one thread.
  const int drawn = MakeThumbnails(work, thumbRes, cl.value(cache), cl.value(jobs).toInt());
  Say(QStringLiteral("%1 thumbnails drawn, %2 from the cache (%3 ms)")
          .arg(drawn)
          .arg(int(work.size()) - drawn)
          .arg(drawClock.elapsed()));

  // Categories in recipe order; pictures that do not draw are left out.
  std::map<QString, int> categoryOf;
  TClipartWriter archive;
  for (const TCategoryName& c : r.Categories) {
    // Maps each recipe id to its index in archive.Categories; each category is named by its
    // Italian name.
    categoryOf[c.Id] = int(archive.Categories.size());
    archive.Categories.push_back({c.Italian, {}});
  }
  // One Taken set per category, so archive names are unique only within their category.
  std::vector<QSet<QString>> taken(archive.Categories.size());
  TListWriter italian, english;
  std::map<QString, int> openMojiAuthors, clipArtAuthors;
  int left = 0, italianNames = 0;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const TSourcePicture& p = pictures[i];
    // A picture whose thumbnail is empty is counted in left and goes into neither the archive, the
    // keyword lists nor the credits.
    if (work[i].Bmp.isEmpty()) {
      ++left;
      continue;
    }
    const int c = categoryOf.at(p.Category);
    TClipartWriter::TCategory& category = archive.Categories[c];
    // Prefers the Italian name and falls back on the English one.
    const QString name = ArchiveName(p.NameIt.isEmpty() ? p.NameEn : p.NameIt, taken[c]);
    category.Images.push_back({name, work[i].Svg, work[i].Bmp});
    // Keyword lists refer to a picture by the backslash path Clipart\<Italian category
    // name>\<archive name>.
    const QString path = QStringLiteral("Clipart\\") + category.Name + QLatin1Char('\\') + name;
    // Only pictures with an Italian name get a main key in the Italian list; the others appear
    // there only through their keywords.
    if (!p.NameIt.isEmpty()) {
      ++italianNames;
      italian.Add(p.NameIt, path, true, p.Border);
    }
    for (const QString& k : p.KeysIt)
      italian.Add(k, path, false, p.Border);
    english.Add(p.NameEn, path, true, p.Border);
    for (const QString& k : p.KeysEn)
      english.Add(k, path, false, p.Border);
    (p.FromOpenMoji ? openMojiAuthors : clipArtAuthors)[p.Author] += 1;
  }
  // Empty categories are dropped only after the loop, so the indices in categoryOf no longer match
  // from here on; the paths already built use names, not indices.
  std::erase_if(archive.Categories, [](const auto& c) { return c.Images.empty(); });
  int total = 0;
  for (auto& c : archive.Categories) {
    // Sorts each category's images case-insensitively by name; the keyword lists keep the order in
    // which pictures were added.
    std::sort(c.Images.begin(), c.Images.end(), [](const auto& a, const auto& b) {
      return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });
    total += int(c.Images.size());
  }

  const QString outDir = cl.value(out);
  QDir().mkpath(outDir);
  // The archive replaces the old one only on commit. The error shown is Write's own message, or
  // else the file's error string.
  QSaveFile archiveFile(outDir + QStringLiteral("/CLIPART.BIN"));
  if (!archiveFile.open(QIODevice::WriteOnly) || !archive.Write(archiveFile, &error) ||
      !archiveFile.commit())
    return Fail(QStringLiteral("cannot write the archive: %1")
                    .arg(error.isEmpty() ? archiveFile.errorString() : error));

  // Maps each recipe category's Italian name to its English name under [en], including categories
  // dropped as empty.
  QString captions = QStringLiteral("[en]\n");
  for (const TCategoryName& c : r.Categories)
    captions += c.Italian + QLatin1Char('=') + c.English + QLatin1Char('\n');

  const QString openMojiVersion = PackageVersion(cl.value(openmoji));
  const QString emojibaseVersion = PackageVersion(cl.value(emojibase));
  QString credits =
      QStringLiteral(
          "Pictures of the image library\n"
          "=============================\n\n"
          "The built-in pictures come from two free collections. Each picture is stored in the\n"
          "archive CLIPART.BIN as it was published; the thumbnails beside them are reduced copies\n"
          "and are under the same terms as their pictures.\n\n"
          "OpenMoji\n"
          "--------\n"
          "All emojis designed by OpenMoji - the open-source emoji and icon project.\n"
          "License: CC BY-SA 4.0 (https://creativecommons.org/licenses/by-sa/4.0/).\n"
          "Version %1 of the npm package \"openmoji\" (https://openmoji.org/).\n"
          "These pictures and their thumbnails stay under CC BY-SA 4.0: you may share and adapt\n"
          "them, also commercially, as long as you give credit and share your adaptations under "
          "the\n"
          "same licence. The licence's full text ends this file.\n"
          "Designers (number of pictures):\n%2\n\n"
          "Open Clip Art Library\n"
          "---------------------\n"
          "Version 0.18 of the Open Clip Art Library as packaged by Debian (openclipart-svg).\n"
          "Its authors dedicated these pictures to the public domain (Creative Commons Public\n"
          "Domain Dedication); they are free for any use. Thanks to their authors\n"
          "(number of pictures):\n%3\n\n"
          "Keywords\n"
          "--------\n"
          "The Italian and English names and tags of the emoji come from Emojibase data, version "
          "%4\n"
          "of the npm package \"emojibase-data\" (https://emojibase.dev/), under the MIT licence\n"
          "below. Some Italian keywords of pictures without Italian names are translations taken\n"
          "from the FreeDict English-Italian dictionary (https://freedict.org/, Debian package\n"
          "dict-freedict-eng-ita), copyright 1999-2017 its authors, GNU General Public License\n"
          "version 2 or later.\n\n")
          .arg(openMojiVersion, AuthorList(openMojiAuthors), AuthorList(clipArtAuthors),
               emojibaseVersion);
  // The licence texts are appended as read; a file that cannot be read adds nothing.
  credits += QStringLiteral("Emojibase licence\n-----------------\n") +
             QString::fromUtf8(ReadAll(cl.value(emojibase) + QStringLiteral("/LICENSE"))) +
             QStringLiteral("\n\nCreative Commons Attribution-ShareAlike 4.0\n"
                            "--------------------------------------------\n") +
             QString::fromUtf8(ReadAll(cl.value(openmoji) + QStringLiteral("/LICENSE.txt")));

  // The files are written in this order and writing stops at the first failure, so earlier files
  // and the archive may already be replaced.
  if (!WriteFile(outDir + QStringLiteral("/clipart.ini"), italian.Text()) ||
      !WriteFile(outDir + QStringLiteral("/clipart-eng.ini"), english.Text()) ||
      !WriteFile(outDir + QStringLiteral("/clipart-categories.ini"), captions.toUtf8()) ||
      !WriteFile(outDir + QStringLiteral("/clipart-credits.txt"), credits.toUtf8()))
    return Fail(QStringLiteral("cannot write the keyword lists into %1").arg(outDir));

  // The archive size is shown in millions of bytes with one decimal, read from the file just
  // committed.
  Say(QStringLiteral("%1 pictures in %2 categories (%3 with an Italian name, %4 left out that do "
                     "not draw); %5 Italian and %6 English keywords; archive %7 MB; %8 ms in all")
          .arg(total)
          .arg(archive.Categories.size())
          .arg(italianNames)
          .arg(left)
          .arg(italian.Keys())
          .arg(english.Keys())
          .arg(double(QFileInfo(outDir + QStringLiteral("/CLIPART.BIN")).size()) / 1e6, 0, 'f', 1)
          .arg(clock.elapsed()));
  return 0;
}
