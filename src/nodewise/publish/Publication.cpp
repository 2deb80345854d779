/*
 * Turns a map into rich content. BuildPublication walks the structure's reading order and, through
 * TBuilder, appends one styled paragraph for each node and each titled relation. A node's deep
 * text and links follow the first time it is met, and an optional title, map picture and
 * properties section are added. TBuilder keeps Content.Body and Rtf.Extras the same length, one
 * entry per block, so a block's index also addresses its heading level and rule. It also merges
 * equal styles into one list entry. TOutlineNumbering turns reading levels into positions and
 * "1.2. " numbers, and the map's Visited marks are cleared before and after the walk.
 */
#include "Publication.h"

#include "RichTextBridge.h"
#include "TArrow.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TSituation.h"
#include "TStructure.h"

#include "MapPaint.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int MapPictureWidth = 500;
// The render scale is at most MaxMapPictureWidth * 100 divided by the width of the map's extent,
// and never above 2.
constexpr int MaxMapPictureWidth = 2000;
constexpr int RelationBulletSize = 16;

// Writes Image into memory in Format; a Quality of -1 leaves the format's default.
QByteArray Encode(const QImage& Image, const char* Format, int Quality = -1) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  Image.save(&buffer, Format, Quality);
  return bytes;
}

// The small picture of a relation: an arrow to the right.
QByteArray RelationBullet() {
  QImage image(RelationBulletSize, RelationBulletSize, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x14, 0xD2, 0xA0).darker(130), 2));
  // The shaft runs from x 2 to 12 along the middle row 8; the head is a triangle with its tip at x
  // 14 and its base at x 9 from y 4 to 12, filled in the same colour.
  p.drawLine(QPointF(2, 8), QPointF(12, 8));
  QPainterPath head;
  head.moveTo(14, 8);
  head.lineTo(9, 4);
  head.lineTo(9, 12);
  head.closeSubpath();
  p.fillPath(head, QColor(0x14, 0xD2, 0xA0).darker(130));
  // The painter is ended before encoding, so every stroke is in the saved bytes.
  p.end();
  return Encode(image, "PNG");
}

// CR LF pairs are replaced first so that they give one space rather than two, so "a\r\nb" gives "a
// b"; lone CR, LF and the Unicode line and paragraph separators follow.
QString OneLine(QString Text) {
  Text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  Text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  Text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  Text.replace(QChar(0x2028), QLatin1Char(' '));
  Text.replace(QChar(0x2029), QLatin1Char(' '));
  return Text;
}

// Appends blocks with the style and alignment last chosen by Use. Every new block gets an empty
// Rtf.Extras entry in the same step, so Body and Extras indices match.
class TBuilder {
public:
  // Empties the output first so that a reused TPublication starts fresh; Out is held by reference
  // and must outlive the builder.
  TBuilder(TPublication& Out) : FOut(Out) {
    FOut.Content.Styles.clear();
    FOut.Content.Body.clear();
    FOut.Rtf.Extras.clear();
    FOut.Headings.clear();
  }

  // Returns the index of an equal style already in the list, or appends S; nodes with the same
  // publishing style share one entry.
  int Style(const TRichTextStyle& S) {
    for (size_t i = 0; i < FOut.Content.Styles.size(); ++i)
      if (FOut.Content.Styles[i] == S)
        return int(i);
    FOut.Content.Styles.push_back(S);
    return int(FOut.Content.Styles.size() - 1);
  }

  // A publishing style as the rich-text style and paragraph alignment of what follows.
  void Use(const TTextParams& P, bool WithBackground = true) {
    TRichTextStyle s = TextParamsToRichStyle(P);
    s.AllCaps = false;
    if (!WithBackground)
      s.BackColor = clNone;
    FStyle = Style(s);
    // Alignment 1 is right, 2 is centre and any other value is left.
    FAlign = P.Alignment == 1 ? raRight : (P.Alignment == 2 ? raCenter : raLeft);
  }
  void Use(const QString& Font, int Size, bool Bold, TRichAlignment Align) {
    TRichTextStyle s;
    s.FontName = Font;
    s.Size = Size;
    s.Bold = Bold;
    FStyle = Style(s);
    FAlign = Align;
  }

  // The Extras entry added here is the one Heading and the properties rule later address by index.
  TRichParagraph& NewParagraph() {
    TRichBlock b;
    b.Paragraph.Alignment = FAlign;
    b.Paragraph.StyleNo = FStyle;
    FOut.Content.Body.push_back(std::move(b));
    FOut.Rtf.Extras.emplace_back();
    return FOut.Content.Body.back().Paragraph;
  }
  int LastIndex() const { return int(FOut.Content.Body.size()) - 1; }

  void Text(TRichParagraph& P, const QString& T) {
    if (T.isEmpty())
      return;
    TRichRun r;
    r.Text = T;
    r.StyleNo = FStyle;
    P.Runs.push_back(std::move(r));
  }
  void Picture(TRichParagraph& P, const QByteArray& Bytes, const QByteArray& Format, int W, int H) {
    TRichRun r;
    r.Kind = TRichRun::rkPicture;
    r.Bytes = Bytes;
    r.Format = Format;
    r.Width = W;
    r.Height = H;
    P.Runs.push_back(std::move(r));
  }
  void Line(const QString& T) { Text(NewParagraph(), T); }
  // Marks the last block, so it must be called right after the paragraph it names; the level goes
  // to the RTF extras and to the heading list used for PDF bookmarks.
  void Heading(const QString& T, int Level) {
    FOut.Rtf.Extras[size_t(LastIndex())].OutlineLevel = Level;
    FOut.Headings.push_back({T, LastIndex(), Level});
  }

  // The paragraphs (and tables) of a deep text, its styles taken into the document's list.
  bool AppendRich(const QByteArray& Stream) {
    // Returns false, with nothing appended, when the stream is empty or cannot be read.
    TRichContent deep;
    if (Stream.isEmpty() || !ReadRichStream(Stream, deep))
      return false;
    // map[i] is the document's index for the deep text's style i.
    std::vector<int> map;
    for (const TRichTextStyle& s : deep.Styles)
      map.push_back(Style(s));
    // The lambda takes itself as an argument so that it can recurse into table cells. Each table
    // is copied before its cells change, so any other holder of that shared table keeps its style
    // numbers.
    const auto remap = [&map](TRichFlow& Flow, const auto& self) -> void {
      for (TRichBlock& b : Flow) {
        if (b.Table) {
          auto copy = std::make_shared<TRichTable>(*b.Table);
          for (TRichFlow& cell : copy->Cells)
            self(cell, self);
          b.Table = copy;
          continue;
        }
        const auto to = [&map](int n) {
          // Numbers outside the deep text's style list fall back to the document's style 0; with 3
          // deep styles, StyleNo 5 becomes 0.
          return n >= 0 && n < int(map.size()) ? map[size_t(n)] : 0;
        };
        b.Paragraph.StyleNo = to(b.Paragraph.StyleNo);
        for (TRichRun& r : b.Paragraph.Runs)
          r.StyleNo = to(r.StyleNo);
      }
    };
    remap(deep.Body, remap);
    for (TRichBlock& b : deep.Body) {
      FOut.Content.Body.push_back(std::move(b));
      FOut.Rtf.Extras.emplace_back();
    }
    return true;
  }

  int CurrentStyle() const { return FStyle; }

private:
  TPublication& FOut;
  int FStyle = 0;
  TRichAlignment FAlign = raLeft;
};

} // namespace

// Returns the index of the last recorded level not deeper than Level, or appends Level when it is
// deeper than the last one. With levels [0, 2, 5], level 7 appends and gives 3, and level 2 gives
// 1.
int TOutlineNumbering::Position(int Level) {
  if (FLevels.empty() || Level > FLevels.back()) {
    // When the list is full, the last entry is replaced, so the position stays at MaxPositions -
    // 1.
    if (int(FLevels.size()) < MaxPositions)
      FLevels.push_back(Level);
    else
      FLevels.back() = Level;
    return int(FLevels.size()) - 1;
  }
  for (int i = int(FLevels.size()) - 1; i >= 0; --i)
    if (FLevels[size_t(i)] <= Level)
      return i;
  if (int(FLevels.size()) < MaxPositions)
    FLevels.push_back(Level);
  else
    FLevels.back() = Level;
  return int(FLevels.size()) - 1;
}

// Deeper counters restart at zero, so the next deeper number begins at 1 again. With counters 2,
// 1, 3, Number(1) leaves 2, 2, 0 and returns "2.2. ".
QString TOutlineNumbering::Number(int Position) {
  Position = std::clamp(Position, 0, MaxPositions - 1);
  ++FCounters[size_t(Position)];
  for (int i = Position + 1; i < MaxPositions; ++i)
    FCounters[size_t(i)] = 0;
  QString n;
  for (int i = 0; i <= Position; ++i)
    n += QString::number(FCounters[size_t(i)]) + QLatin1Char('.');
  return n + QLatin1Char(' ');
}

void BuildPublication(TMap& Map, const TPublishParams& Params,
                      const std::array<TTextParams, PubStyleCount>& Styles,
                      const TPublishTexts& Texts, TPublication& Out) {
  TBuilder b(Out);
  TOutlineNumbering numbering;
  Out.Rtf.Title = Map.name;

  TImageList thumbs;
  if (Params.ImageSize > 0) {
    thumbs.Width = thumbs.Height = Params.ImageSize;
    Map.CreateDynImages(thumbs);
  }
  TStructure& structure = *Map.Situation->Structure;
  // Cleared first, so a mark set during the walk means the element was already written in this
  // build.
  Map.ClearVisited();
  // Builds a reading order when the map has none, which changes the map.
  if (!structure.HasStructure) {
    structure.AutoCreate();
    structure.SetDefaultReadOrder();
  }

  // The title is a level-0 heading followed by an empty paragraph used as spacing.
  if (Params.MapTitle) {
    b.Use(QStringLiteral("Arial"), 24, false, raLeft);
    b.Line(Map.name);
    b.Heading(Map.name, 0);
    b.NewParagraph();
  }
  if (Params.MapImage) {
    b.Use(QStringLiteral("Arial"), 12, false, raCenter);
    TArea e;
    Map.UpdateDisplayInfo();
    Map.GetMaxExtent(e);
    // The span is at least 1 so that the division stays finite. A span of 400000 gives a scale of
    // 0.5; a span of 50000 gives 4, which is capped at 2.
    const long double span = std::max<long double>(1, static_cast<long double>(e.x2) - e.x1);
    const long double scale = std::min<long double>(2, MaxMapPictureWidth * 100.0L / span);
    QImage picture;
    // Nothing is added when rendering fails or gives an empty image. The shown height keeps the
    // picture's proportions, so 1000 by 600 pixels is shown as 500 by 300.
    if (Map.RenderExportImage(picture, scale, nullptr) && picture.width() > 0) {
      TRichParagraph& p = b.NewParagraph();
      p.Alignment = raCenter;
      b.Picture(p, Encode(picture, "JPEG", 90), "jpeg", MapPictureWidth,
                int(std::lround(double(MapPictureWidth) * picture.height() / picture.width())));
    }
  }

  const QByteArray relationBullet = Params.ImageSize > 0 ? RelationBullet() : QByteArray();
  // ID lookups for the reading order; items whose ID matches no node or relation are skipped.
  QHash<std::int32_t, TMapObj*> nodes;
  for (const auto& o : Map.Situation->Objects)
    nodes.insert(std::int32_t(o->ID), o.get());
  QHash<std::int32_t, TArrow*> arrows;
  for (const auto& a : Map.Situation->Arrows)
    arrows.insert(std::int32_t(a->ID), a.get());

  const TReadOrder& order = *structure.ReadOrder;
  for (int n = 0; n < order.Count(); ++n) {
    const TReadElementType kind = TReadOrder::ElementType(order.GetItemType(n));
    const std::int32_t id = order.GetItemID(n);
    if (kind == rtObject) {
      TMapObj* obj = nodes.value(id, nullptr);
      if (!obj)
        continue;
      const int level = order.GetItemLevel(n);
      if (Params.Objects) {
        // A top-level entry clears the level list but not the counters, so top-level nodes go on
        // counting 1., 2., 3.
        if (level == 0)
          numbering.ResetLevels();
        const int position = numbering.Position(level);
        // Positions 0 to 5 take styles 0 to 5 and deeper ones take style 5; the simple style uses
        // style 7 for every node.
        b.Use(Params.SimpleStyle ? Styles[7] : Styles[size_t(std::min(position, 5))]);
        TRichParagraph& p = b.NewParagraph();
        const int index = b.LastIndex();
        // A thumbnail is added only when the node's image index lies within the list, and a tab
        // separates it from the text.
        if (Params.ImageSize > 0 && obj->ImageIndex >= 0 && obj->ImageIndex < thumbs.Count()) {
          b.Picture(p, Encode(thumbs.Images[size_t(obj->ImageIndex)], "PNG"), "png",
                    Params.ImageSize, Params.ImageSize);
          b.Text(p, QStringLiteral("\t"));
        }
        // The counters advance only when numbers are shown.
        const QString number = Params.ShowParaNum ? numbering.Number(position) : QString();
        const QString title = OneLine(obj->Title);
        b.Text(p, number + title);
        // Node headings sit one level below the title's 0; the RTF level is capped at 8, while the
        // bookmark list keeps the full level.
        Out.Rtf.Extras[size_t(index)].OutlineLevel = std::min(position + 1, 8);
        Out.Headings.push_back({number + title, index, position + 1});
      }
      // A node met again in the reading order gets its paragraph again, but its deep text and
      // links only the first time.
      if (!obj->Visited) {
        if (Params.DeepContents && obj->HasDeep)
          b.AppendRich(obj->GetDeepText());
        if (Params.ExtLinks && !obj->Links.empty()) {
          b.Use(QStringLiteral("Arial"), 8, false, raLeft);
          b.Line(Texts.LinksHeading);
          for (const auto& link : obj->Links)
            b.Line(QLatin1Char('[') + link->lType + QStringLiteral("] ") + link->name +
                   QStringLiteral(" (") + link->URI + QLatin1Char(')'));
        }
      }
      obj->Visited = true;
    } else if (kind == rtArrow) {
      TArrow* arrow = arrows.value(id, nullptr);
      if (!arrow)
        continue;
      // A relation without a title would leave a bullet alone on its line.
      if (Params.Relations && !arrow->Title.trimmed().isEmpty()) {
        b.Use(Params.SimpleStyle ? Styles[7] : Styles[6]);
        TRichParagraph& p = b.NewParagraph();
        if (Params.ImageSize > 0) {
          b.Picture(p, relationBullet, "png", RelationBulletSize, RelationBulletSize);
          b.Text(p, QStringLiteral("\t\t"));
        }
        b.Text(p, OneLine(arrow->Title));
      }
      arrow->Visited = true;
    }
  }

  if (Params.MapProperties) {
    const TMapProperties& props = Map.MapProps;
    b.Use(QStringLiteral("Arial"), 10, false, raJustify);
    // An empty paragraph with a rule below it separates the properties; it is the last block, so
    // Extras.back() is its entry.
    b.NewParagraph();
    Out.Rtf.Extras.back().RuleBelow = true;
    b.Use(QStringLiteral("Arial"), 10, true, raJustify);
    b.Line(Texts.PropertiesHeading);
    b.Heading(Texts.PropertiesHeading, 0);
    b.Use(QStringLiteral("Arial"), 10, false, raJustify);
    // Properties with an empty value are left out.
    const auto line = [&b](const QString& Label, const QString& Value) {
      if (!Value.isEmpty())
        b.Line(Label + QStringLiteral(" : ") + Value);
    };
    line(Texts.NameLabel, props.MapName);
    line(Texts.AuthorLabel, props.Author);
    line(Texts.ClassLabel, props.ClassName);
    line(Texts.DateLabel, props.Date);
    if (!props.Comments.isEmpty()) {
      b.Line(Texts.CommentsLabel + QStringLiteral(" : "));
      for (const QString& c : props.Comments)
        b.Line(QStringLiteral("     ") + c);
    }
  }
  // The marks only said what was written; the slide show reads them, so they go again.
  Map.ClearVisited();
  // Guarantees at least one style and one block, with its Extras entry, so the writers never get
  // empty content.
  if (Out.Content.Styles.empty())
    Out.Content.Styles.emplace_back();
  if (Out.Content.Body.empty()) {
    Out.Content.Body.emplace_back();
    Out.Rtf.Extras.emplace_back();
  }
}
