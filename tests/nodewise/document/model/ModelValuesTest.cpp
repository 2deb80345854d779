// Value rules of the map document: language codes, font size steps, keyword text functions and
// the built-in preferences.

#include "Keywords.h"
#include "MapTypes.h"
#include "TMap.h"
#include "TRichEdit.h"
#include "UserParams.h"

#include <gtest/gtest.h>

namespace {

// Each row goes through NormalizeLangCode and through every setter that takes a language, and all
// of them must give the same result. "en" gets three underscores to reach five characters. An
// empty code becomes five underscores. The five-character "fr-FR" is kept as it is, and the
// seven-character "de-DE-x" loses its last two characters.
TEST(LanguageCodes, ArePaddedOrCutToFiveCharacters) {
  struct Case {
    const char* name;
    QString in;
    QString out;
  } cases[] = {
      {"two letters padded", QStringLiteral("en"), QStringLiteral("en___")},
      {"empty padded", QString(), QStringLiteral("_____")},
      {"exact kept", QStringLiteral("fr-FR"), QStringLiteral("fr-FR")},
      {"seven cut", QStringLiteral("de-DE-x"), QStringLiteral("de-DE")},
  };
  TMap map(false);
  TMapObj* obj = map.AddNewObject();
  TMapObj* other = map.AddNewObject();
  // A relation needs two ends, so two nodes are added first.
  TArrow* arrow = map.AddNewArrow(obj, other);
  // The assertion ends the test at once if no relation was made, so the loop never calls through a
  // null arrow.
  ASSERT_NE(arrow, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The free function is checked beside the setters, so a change to the padding rule has to hold
    // for all of them.
    EXPECT_EQ(NormalizeLangCode(c.in), c.out);
    obj->SetLangCode(c.in);
    EXPECT_EQ(obj->LangCode(), c.out);
    arrow->SetLangCode(c.in);
    EXPECT_EQ(arrow->LangCode(), c.out);
    // Every way a node takes a language normalises it.
    obj->SetText(QStringLiteral("t"), {}, true, {}, false, c.in);
    EXPECT_EQ(obj->LangCode(), c.out);
  }
}

// The step depends on the size. 13 gains and loses 2 (15, 11), 21 gains and loses 4 (25, 17) and
// 95 gains and loses 24 (119, 71). At 96 and above, BiggerFontSize returns the size unchanged. At
// 8 and below, SmallerFontSize returns the size unchanged.
TEST(FontSizeSteps, BiggerAndSmallerFollowTheThresholds) {
  struct Case {
    int size;
    int bigger;
    int smaller;
  } cases[] = {
      {5, 6, 5},    {8, 9, 8},     {9, 10, 8},   {11, 12, 10},   {12, 14, 11}, {13, 15, 11},
      {14, 16, 12}, {20, 24, 18},  {21, 25, 17}, {24, 28, 20},   {36, 48, 32}, {48, 60, 36},
      {72, 96, 60}, {95, 119, 71}, {96, 96, 72}, {120, 120, 96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(BiggerFontSize(c.size), c.bigger);
    EXPECT_EQ(SmallerFontSize(c.size), c.smaller);
  }
}

// Blanks at both ends are trimmed, accented vowels fold to their plain letters and everything is
// upper-cased. The single blanks between words stay, so "  città è perché " becomes "CITTA E
// PERCHE".
TEST(Keywords, NormalizeFoldsAccentsUpperCasesAndTrims) {
  EXPECT_EQ(NormalizeKeyword(QStringLiteral("  citt\u00e0 \u00e8 perch\u00e9 ")),
            QStringLiteral("CITTA E PERCHE"));
  EXPECT_EQ(NormalizeKeyword(QStringLiteral("\u00ecsola \u00f2ra \u00f9va")),
            QStringLiteral("ISOLA ORA UVA"));
}

// Any character that is not an ASCII letter or digit ends a word, and so does the separator. Runs
// that hold no word add nothing, so "a;b2;;c" gives three words. An accented letter splits a word:
// "cittàx" gives "citt" and "x".
TEST(Keywords, SplitKeepsOnlyAsciiLettersAndDigits) {
  struct Case {
    const char* name;
    QString text;
    QChar separator;
    QStringList words;
  } cases[] = {
      {"comma, blank and bang",
       QStringLiteral("cane, gatto!"),
       QLatin1Char(' '),
       {QStringLiteral("cane"), QStringLiteral("gatto")}},
      {"separator ends a word",
       QStringLiteral("a;b2;;c"),
       QLatin1Char(';'),
       {QStringLiteral("a"), QStringLiteral("b2"), QStringLiteral("c")}},
      {"accents split words",
       QStringLiteral("citt\u00e0x"),
       QLatin1Char(' '),
       {QStringLiteral("citt"), QStringLiteral("x")}},
      {"nothing but blanks", QStringLiteral("   "), QLatin1Char(' '), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list starts with one entry, which shows that SplitWords appends to it and does not
    // replace it.
    QStringList list{QStringLiteral("kept")};
    SplitWords(c.text, c.separator, list);
    EXPECT_EQ(list, QStringList{QStringLiteral("kept")} + c.words);
  }
}

// Pins every built-in preference that the rest of the model relies on, so any change to
// DefaultUserParams has to be made here as well.
TEST(UserParams, BuiltInValues) {
  const TUserParams& d = DefaultUserParams;
  EXPECT_EQ(d.MapObj.ObjType, 2);
  EXPECT_EQ(d.MapObj.TextLayout, 1);
  EXPECT_EQ(d.MapObj.BrushColor, 0xFFFFFFu);
  EXPECT_EQ(d.MapObj.PenColor, 0xB415B4u);
  EXPECT_EQ(d.MapObj.PenWidth, 2);
  EXPECT_TRUE(d.MapObj.ImageFile.isEmpty());
  EXPECT_EQ(d.Arrow.ArrowType, 1);
  EXPECT_EQ(d.Arrow.PenColor, 0x14D2A0u);
  EXPECT_TRUE(d.Arrow.DrawOver);
  EXPECT_EQ(d.TextTitle.Size, 18);
  EXPECT_EQ(d.TextTitle.Alignment, taCenter);
  EXPECT_EQ(d.TextTitle.Background, clNone);
  EXPECT_EQ(d.TextDeep.Size, 12);
  EXPECT_EQ(d.TextDeep.Alignment, taLeftJustify);
  EXPECT_EQ(d.TextArrow.Size, 16);
  EXPECT_EQ(d.TextArrow.Background, clWhite);
  EXPECT_EQ(d.TextArrow.FontName, QStringLiteral("arial"));

  // The two arrays hold one entry per published style, read by the same index as PubStyles.
  const int pubSizes[] = {18, 16, 16, 14, 12, 12, 10, 14};
  const std::uint8_t pubStyles[] = {fsBold, fsBold, 0, fsItalic, 0, 0, 0, 0};
  for (int i = 0; i < PubStyleCount; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(d.PubStyles[i].Size, pubSizes[i]);
    EXPECT_EQ(d.PubStyles[i].Style, pubStyles[i]);
    // Only the first published style has its own foreground. Every other style uses black.
    EXPECT_EQ(d.PubStyles[i].Foreground, i == 0 ? 0x800080u : clBlack);
    EXPECT_EQ(d.PubStyles[i].Background, clNone);
    EXPECT_EQ(d.PubStyles[i].Alignment, taLeftJustify);
  }
  EXPECT_TRUE(d.Publish.MapTitle && d.Publish.MapImage && d.Publish.MapProperties &&
              d.Publish.Objects && d.Publish.Relations && d.Publish.DeepContents &&
              d.Publish.ExtLinks);
  EXPECT_FALSE(d.Publish.SimpleStyle || d.Publish.ShowParaNum);
  EXPECT_EQ(d.Publish.ImageSize, 50);
  EXPECT_EQ(d.Publish.RtfViewer, 1);
  EXPECT_EQ(d.SpellCheck.LangCode, QStringLiteral("it-IT"));
  EXPECT_TRUE(d.SpellCheck.SpellCheck && d.SpellCheck.WideSearch);
  EXPECT_TRUE(d.InetSearch.Flickr && d.InetSearch.WikiIT && d.InetSearch.WikiEN &&
              d.InetSearch.GoogleImg && d.InetSearch.YouTubeIT);
  EXPECT_FALSE(d.InetSearch.WikiFR || d.InetSearch.WikiES || d.InetSearch.WikiGE ||
               d.InetSearch.Google);
  EXPECT_TRUE(d.Misc.CustomCursors && d.Misc.QuickInsert);
  EXPECT_FALSE(d.Misc.PreciseCapture);
  EXPECT_EQ(d.ObjWidth, 12000);
  EXPECT_EQ(d.ObjHeight, 8000);
  EXPECT_EQ(d.ChildDist, 6000);
}

// The map reads the options its services point to when an element is made, so a change of the
// user's preferences reaches the next element without a new map.
TEST(UserParams, NewElementsTakeThePreferencesAtTheMomentOfCreation) {
  TUserParams options = DefaultUserParams;
  TDocumentServices services;
  // The map keeps only a pointer to these options, so later changes to options are seen by the
  // map. The options are declared before the map, so they outlive it.
  services.Options = &options;
  TMap map(false, nullptr, services);
  TMapObj* before = map.AddNewObject();
  options.MapObj.PenColor = 0x123456;
  options.TextTitle.Size = 30;
  options.Arrow.PenWidth = 4;
  options.SpellCheck.LangCode = QStringLiteral("en-GB");
  options.ObjWidth = 2000;
  options.ObjHeight = 1000;
  // The next node is centred on the pointer. With width 2000 and height 1000 at (500, 500), x runs
  // from 500−1000 = −500 to 1500 and y from 500−500 = 0 to 1000, which is the area checked below.
  map.PointerX = 500;
  map.PointerY = 500;
  TMapObj* after = map.AddNewObject();
  TArrow* arrow = map.AddNewArrow(before, after);
  ASSERT_NE(arrow, nullptr);

  // A node made before the change keeps the values it copied when it was created.
  EXPECT_EQ(before->Params.PenColor, DefaultUserParams.MapObj.PenColor);
  EXPECT_EQ(after->Params.PenColor, 0x123456u);
  EXPECT_EQ(after->TitleParams.Size, 30);
  EXPECT_EQ(after->AreaInfo.Area, (TArea{-500, 0, 1500, 1000}));
  EXPECT_EQ(arrow->Params.PenWidth, 4);
  EXPECT_EQ(arrow->TitleParams, options.TextArrow);
  // Relations take their language from the spell-check preference.
  EXPECT_EQ(arrow->LangCode(), QStringLiteral("en-GB"));
  // Nodes keep the fixed fallback language whatever the preferences say.
  EXPECT_EQ(after->LangCode(), QStringLiteral("it-IT"));
}

} // namespace
