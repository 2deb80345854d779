// The build tool of the picture library, run on a handful of pictures laid out as its sources
// are: categories, names, keywords, frames, left-out pictures and the cache of thumbnails.

#include "TCategories.h"
#include "TClipart.h"

#include "TestSupport.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Wraps a solid 30 by 20 rectangle in an SVG root that declares the RDF, Creative Commons and
// Dublin Core namespaces, so metadata spliced in before the rectangle parses with them.
QByteArray SvgPicture(const char* Colour, const char* Metadata = "") {
  return QByteArray("<svg xmlns='http://www.w3.org/2000/svg' "
                    "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
                    "xmlns:cc='http://web.resource.org/cc/' "
                    "xmlns:dc='http://purl.org/dc/elements/1.1/' width='30' height='20'>") +
         Metadata + "<rect width='30' height='20' fill='" + Colour + "'/></svg>";
}

// Builds a metadata block with a title, each subject as an item of a bag, and the author as the
// title of the creator agent.
QByteArray ClipArtMeta(const char* Title, const char* Author, QStringList Subjects) {
  QByteArray items;
  for (const QString& s : Subjects)
    items += "<rdf:li>" + s.toUtf8() + "</rdf:li>";
  return QByteArray("<metadata><rdf:RDF><cc:Work rdf:about=''><dc:title>") + Title +
         "</dc:title><dc:subject><rdf:Bag>" + items +
         "</rdf:Bag></dc:subject><dc:creator><cc:Agent><dc:title>" + Author +
         "</dc:title></cc:Agent></dc:creator></cc:Work></rdf:RDF></metadata>";
}

// One JSON record of the emoji data. A non-empty Skintone marks a skin-tone variant, which the
// tool leaves out. Every record has the same author, whom the credits count three times.
QByteArray OpenMojiEntry(const char* Hex, const char* Group, const char* Subgroup,
                         const char* Annotation, const char* Skintone = "") {
  return QByteArray("{\"hexcode\":\"") + Hex + "\",\"group\":\"" + Group + "\",\"subgroups\":\"" +
         Subgroup + "\",\"annotation\":\"" + Annotation +
         "\",\"tags\":\"\",\"openmoji_tags\":\"\",\"openmoji_author\":\"Ada Designer\","
         "\"skintone\":\"" +
         Skintone + "\"}";
}

// A temporary source tree laid out as the tool expects: an emoji set, its translations in two
// languages, and a clip-art folder.
struct TFixture {
  nwtest::TTempDir Dir;

  void Write(const QString& Name, const QByteArray& Bytes) {
    QDir().mkpath(QFileInfo(Dir.File(Name)).path());
    Dir.Write(Name, Bytes);
  }

  TFixture() {
    Write("openmoji/package.json", "{\"version\":\"1.0.0\"}");
    Write("openmoji/LICENSE.txt", "CC BY-SA 4.0 text");
    // Five emoji: a cat, a skin-toned hand, a brand, a speech bubble and a fish filed under
    // extras. Only the cat, the bubble and the fish reach the archive.
    Write("openmoji/data/openmoji.json",
          "[" + OpenMojiEntry("1F408", "animals-nature", "animal-mammal", "cat") + "," +
              OpenMojiEntry("1F44B-1F3FB", "people-body", "hand-fingers-open", "wave", "1") + "," +
              OpenMojiEntry("E000", "extras-openmoji", "brand", "some brand") + "," +
              OpenMojiEntry("1F5E8", "smileys-emotion", "emotion", "left speech bubble") + "," +
              OpenMojiEntry("E301", "extras-openmoji", "animals-nature", "fish") + "]");
    for (const char* hex : {"1F408", "1F44B-1F3FB", "E000", "1F5E8", "E301"})
      Write(QStringLiteral("openmoji/color/svg/%1.svg").arg(hex), SvgPicture("#c00"));
    Write("emojibase/package.json", "{\"version\":\"2.0.0\"}");
    Write("emojibase/LICENSE", "MIT text");
    // Italian data exists only for the cat and the bubble, so the fish is named by translation,
    // pesce.
    Write("emojibase/it/data.json",
          R"([{"hexcode":"1F408","label":"gatto","tags":["micio","animale"]},
              {"hexcode":"1F5E8","label":"fumetto","tags":["dialogo"]}])");
    Write("emojibase/en/data.json",
          R"([{"hexcode":"1F408","label":"cat","tags":["pet","kitty"]},
              {"hexcode":"1F5E8","label":"left speech bubble","tags":["bubble"]}])");
    const QByteArray cat = SvgPicture("#0c0", ClipArtMeta("Cat", "Anna Rossi", {"cat", "hash"}));
    // The same cat twice. Only one copy is kept, as the credits counting its author once show.
    Write("openclipart/animals/cat_anna_rossi_01.svg", cat);
    Write("openclipart/animals/mammals/cat_anna_rossi_01.svg", cat); // the same picture again
    // Not a complete SVG, so it does not draw and is left out.
    Write("openclipart/animals/broken.svg", "<svg");
    // Filed under an icon folder, which the tool leaves out.
    Write("openclipart/computer/icons/disk.svg",
          SvgPicture("#00c", ClipArtMeta("Disk", "X", {"disk"})));
    // The title names a collection, so the picture is named from its file name without the author
    // part, bubble.
    Write("openclipart/shapes/callouts/bubble_ann_01.svg",
          SvgPicture("#fff", ClipArtMeta("Part of the Callout Collection", "Ann", {"callout"})));
  }

  // Runs the tool; returns its standard error.
  QString Build() {
    // NW_CLIPART_TOOL is a macro holding the tool's path. The recipe comes from the source tree,
    // two jobs run at once, and the run may take up to two minutes.
    QProcess tool;
    tool.start(QStringLiteral(NW_CLIPART_TOOL),
               {"--openmoji", Dir.File("openmoji"), "--emojibase", Dir.File("emojibase"),
                "--openclipart", Dir.File("openclipart"), "--recipe",
                nwtest::SourceDir() + "/data/clipart", "--out", Dir.File("out"), "--cache",
                Dir.File("cache"), "--jobs", "2"});
    EXPECT_TRUE(tool.waitForFinished(120000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    // gtest evaluates the streamed message only when the check fails, so on success the error
    // output is still unread and the return below gets it.
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    return QString::fromUtf8(tool.readAllStandardError());
  }
};

// Gives the entry names of one category, or an empty list when the category is absent.
QStringList Names(const TClipart& Clipart, const QString& Category) {
  QStringList names;
  if (const auto* list = Clipart.GetCatList(Category))
    for (const auto& e : *list)
      names.append(e.Name);
  return names;
}

} // namespace

TEST(ClipartBuilder, BuildsTheLibraryFromItsSources) {
  TFixture f;
  f.Build();
  TClipart clipart;
  ASSERT_TRUE(clipart.Load(f.Dir.File("out/CLIPART.BIN")));
  // Skin-tone variants, brands, icon themes, duplicates and pictures that do not draw are out; a
  // collection title gives way to the file name without its author;
  // a picture without Italian data is named by a reliable translation.
  EXPECT_EQ(Names(clipart, "Animali"), (QStringList{"gatto 2.svg", "gatto.svg", "pesce.svg"}));
  EXPECT_EQ(Names(clipart, "Cornici e fumetti"), (QStringList{"bubble.svg", "fumetto.svg"}));
  // These sources build only two categories, both checked above.
  EXPECT_EQ(clipart.Count(), 2);
  // The tool stores 48-pixel square thumbnails in the archive.
  EXPECT_EQ(clipart.LoadThumbFile("Clipart\\Animali\\gatto.svg").size(), QSize(48, 48));

  TCategories italian, english;
  italian.LoadKeyList(-1, f.Dir.File("out/clipart.ini"));
  english.LoadKeyList(-1, f.Dir.File("out/clipart-eng.ini"));
  // Source 1 without widening searches exact keywords only, up to ten pictures, joined by bars so
  // the comparison reads as one string.
  const auto search = [](const TCategories& List, const char* Word) {
    QStringList found;
    List.GetImageList({QString::fromUtf8(Word)}, 10, found, {1, false});
    return found.join(QLatin1Char('|')).toStdString();
  };
  // gatto.svg is the emoji cat, the only one answering to micio from the Italian tags, and it
  // comes before the clip-art cat, gatto 2.svg.
  EXPECT_EQ(search(italian, "gatto"), "Clipart\\Animali\\gatto.svg|Clipart\\Animali\\gatto 2.svg");
  EXPECT_EQ(search(italian, "micio"), "Clipart\\Animali\\gatto.svg");
  EXPECT_EQ(search(english, "cat"), "Clipart\\Animali\\gatto.svg|Clipart\\Animali\\gatto 2.svg");
  EXPECT_EQ(search(english, "hash"), ""); // an ignored tag
  for (const char* frame :
       {"Clipart\\Cornici e fumetti\\fumetto.svg", "Clipart\\Cornici e fumetti\\bubble.svg"}) {
    // Both pictures of that category are frames in the English list.
    EXPECT_TRUE(english.GetBorder(frame)) << frame;
  }
  EXPECT_TRUE(italian.GetBorder("Clipart\\Cornici e fumetti\\fumetto.svg"));
  EXPECT_FALSE(italian.GetBorder("Clipart\\Animali\\gatto.svg"));

  const QByteArray credits = nwtest::ReadAll(f.Dir.File("out/clipart-credits.txt"));
  // The emoji author is credited for the cat, the bubble and the fish. The clip-art cat's author
  // is credited once despite the two copies, and both licence texts are copied in.
  EXPECT_TRUE(credits.contains("Ada Designer (3)"));
  EXPECT_TRUE(credits.contains("Anna Rossi (1)"));
  EXPECT_TRUE(credits.contains("CC BY-SA 4.0 text"));
  EXPECT_TRUE(credits.contains("MIT text"));

  // A second run takes every thumbnail from the cache and writes the same archive.
  const QByteArray first = nwtest::ReadAll(f.Dir.File("out/CLIPART.BIN"));
  // The second run draws no thumbnails, and its archive matches the first byte for byte even with
  // two jobs.
  EXPECT_TRUE(f.Build().contains("0 thumbnails drawn"));
  EXPECT_EQ(nwtest::ReadAll(f.Dir.File("out/CLIPART.BIN")), first);
}
