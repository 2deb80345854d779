/*
 * Reads and writes the binary map file: a magic number, a version byte, the map's properties, then
 * nodes, relations, tables and the reading order, in that order. Each kind of record has a load
 * and a save function over TMapFileReader and TMapFileWriter. The loads branch on the file's
 * version, while the saves always write the newest layout. Reading stops at damage, which
 * LoadSituationFromBytes catches as TMapFileDamage and turns into a status; the map is built in a
 * separate situation and swapped in only when complete. Saving goes through QSaveFile, so a failed
 * write leaves the old file as it was.
 */
#include "MapFile.h"

#include "MapStream.h"
#include "RichTextBridge.h"
#include "TArrow.h"
#include "TCairoImage.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TPicture.h"
#include "TRichEdit.h"
#include "TSituation.h"
#include "TStructure.h"
#include "TTable.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>
#include <unordered_map>

namespace {

// Pen widths above the largest step were stored in map units by old programs.
constexpr std::int32_t MaxPenWidthStep = 5;
// Example: a node frame stored as 400 map units reads back as step 2 (400 / 200).
constexpr std::int32_t NodePenWidthUnit = 200;
// Example: a relation stored as 300 map units reads back as step 3 (300 / 100).
constexpr std::int32_t ArrowPenWidthUnit = 100;
// A table has at most this many rows and columns.
constexpr std::int32_t MaxTableLines = 20;

// Map content lies within this distance of the origin (half a million pixels at zoom one). The
// layout adds up boxes (a table row of 20 cells, a box around its title), and those sums must
// stay inside 32 bits; a box beyond it, or one with its corners the wrong way round, is damage.
constexpr std::int32_t MaxMapCoordinate = 50'000'000;

// Both ends are inclusive: -50,000,000 and 50,000,000 pass, 50,000,001 fails.
bool InMapRange(std::int32_t v) { return v >= -MaxMapCoordinate && v <= MaxMapCoordinate; }

// The smallest number of bytes a record can take in a file of a version; counts are checked
// against them before anything is created.
constexpr qint64 MinNodeRecordBytes = 17 * 4;
// Each relation in the file starts with two int32 node indexes; those 8 bytes are counted here
// with the relation's own minimum.
constexpr qint64 MinArrowEntryBytes = 2 * 4 + 11 * 4;
constexpr qint64 MinTableRecordBytes = 11 * 4;
constexpr qint64 MinLinkRecordBytes = 4 * 4;
// One int32 for each row height or column width.
constexpr qint64 MinTableLineBytes = 4;

// A width in map units becomes a step; a width so wide that its step would still be above the
// largest is taken as the largest, so that loading the saved map gives the same width again.
std::int32_t PenWidthStep(std::int32_t Stored, std::int32_t Unit) {
  // Values up to the largest step are already steps, and so are zero and negative values. Example
  // with the node unit 200: 3 stays 3, 700 becomes 3, and 2000 would be 10 but is capped at 5.
  if (Stored <= MaxPenWidthStep)
    return Stored;
  return std::min(Stored / Unit, MaxPenWidthStep);
}

// Expects the extension with its dot and already upper-cased by the caller: ".PNG" matches, ".png"
// does not.
bool IsKnownImageExtension(const QString& UpperExt) {
  static const std::array<QLatin1String, 7> known = {
      QLatin1String(".PNG"), QLatin1String(".SVG"), QLatin1String(".BMP"), QLatin1String(".WMF"),
      QLatin1String(".GIF"), QLatin1String(".JPG"), QLatin1String(".JPEG")};
  for (const QLatin1String& k : known) {
    if (UpperExt == k)
      return true;
  }
  return false;
}

// The extension of a file name with its dot, as the name spells it; "" without one.
QString ExtractFileExt(const QString& FileName) {
  // The dot must come after the last separator of either kind. Example: "maps.v2/photo" has its
  // dot before the slash and gives "", while "pic.Png" gives ".Png" with its case kept.
  const qsizetype dot = FileName.lastIndexOf(QLatin1Char('.'));
  const qsizetype sep = std::max(FileName.lastIndexOf(QLatin1Char('/')),
                                 FileName.lastIndexOf(QLatin1Char('\\')));
  if (dot < 0 || dot < sep)
    return {};
  return FileName.mid(dot);
}

// ---- Reading ----

// The image extension after the image size: four ANSI bytes before version 14, a string from
// version 14. With s = 0 there is normally no extension at all, so the reader only looks ahead
// and goes back unless it finds one of the known extensions.
QString ReadImageExtension(TMapFileReader& R, qint64 ImageSize) {
  // Kept so that a picture of size 0 with no extension can rewind and leave the next field unread.
  const qint64 start = R.Pos();
  QString ext;
  bool complete = false;
  if (R.Version() < MapFileUtf8Version) {
    if (R.Remaining() >= 4) {
      const QByteArray raw = R.ReadBytes(4, "image extension");
      qsizetype len = raw.size();
      // Trailing NUL bytes are dropped so that they do not become part of the text.
      while (len > 0 && raw.at(len - 1) == '\0')
        --len;
      ext = R.DecodeText(raw.constData(), len);
      complete = true;
    }
  } else if (R.Remaining() >= 4) {
    const std::int32_t n = R.ReadInt32("image extension");
    // A length that is negative or longer than the rest of the file leaves complete false, so
    // nothing past the end is read.
    if (n >= 0 && n <= R.Remaining()) {
      const QByteArray raw = R.ReadBytes(n, "image extension");
      ext = R.DecodeText(raw.constData(), raw.size());
      complete = true;
    }
  }
  ext = ext.toUpper();
  // With size 0, a known extension such as ".PNG" is consumed but not returned. Anything else
  // rewinds, and its four bytes are read again as the node type that follows.
  if (ImageSize == 0) {
    if (!complete || !IsKnownImageExtension(ext))
      R.Seek(start);
    return {};
  }
  // With a picture present the extension must be there; a short file fails at the extension's
  // start.
  if (!complete)
    R.FailAt(start, QStringLiteral("the image extension runs past the end of the file"));
  return ext;
}

// The order of the fields matches WriteTitleStyle, which a saved map depends on.
void ReadTitleStyle(TMapFileReader& R, TTextParams& P) {
  P.FontName = R.ReadString("title font name");
  R.ReadSizedInt(P.Size, "title font size");
  R.ReadSizedValue(P.Style, "title font style");
  R.ReadSizedBool(P.UpperCase, "title capitals flag");
  R.ReadSizedValue(P.Alignment, "title alignment");
  R.ReadSizedValue(P.Foreground, "title colour");
  R.ReadSizedValue(P.Background, "title background");
}

// A stored rich title is taken when the rich-text component reads it; a title written in any
// other stream format is rebuilt from the plain title and its style.
bool RichTitleReadable(TRichEdit* RichEdit, const QByteArray& Stream) {
  // A missing rich-text component, or an empty stream, counts as readable, so the stored title is
  // kept as it is and not rebuilt.
  if (!RichEdit || Stream.isEmpty())
    return true;
  return RichEdit->LoadStream(Stream);
}

// Version 15 and later store a language code, versions 9 to 14 a number that LangCodeOfNumber
// turns into a code, and older files store none, so Default (the object's current language) is
// kept.
QString ReadLanguage(TMapFileReader& R, const QString& Default) {
  if (R.Version() >= 15)
    return R.ReadString("language");
  if (R.Version() >= 9) {
    std::int32_t number = 0;
    R.ReadSizedInt(number, "language");
    return LangCodeOfNumber(number);
  }
  return Default;
}

// ---- Writing ----

void WriteTitleStyle(TMapFileWriter& W, const TTextParams& P) {
  // Style and alignment are written as single bytes and the colours as int32 values, in the order
  // ReadTitleStyle reads them.
  W.WriteString(P.FontName);
  W.WriteSizedInt(P.Size);
  W.WriteSizedByte(P.Style);
  W.WriteSizedBool(P.UpperCase);
  W.WriteSizedByte(P.Alignment);
  W.WriteSizedInt(std::int32_t(P.Foreground));
  W.WriteSizedInt(std::int32_t(P.Background));
}

// The picture of a node as the file holds it: the kept bytes and the extension to store. The
// extension is the image file name's, as written by earlier programs, unless that name does not
// say what the bytes are (a picture from the clipboard under an odd name, say): then it is the
// extension the bytes came with, so that the picture survives the next load.
bool PictureForFile(const TMapObj& Obj, QByteArray& Bytes, QString& Ext) {
  // Example: a PNG image named "photo.png" keeps ".png" as the name spells it; the same bytes
  // named "clip.tmp" are stored as ".PNG".
  const QString nameExt = ExtractFileExt(Obj.Params.ImageFile);
  if (const TCairoImage* cairo = Obj.CairoImage()) {
    Bytes = cairo->Buffer();
    if (Bytes.isEmpty())
      return false;
    // When the image says neither PNG nor SVG, bytes that begin with the PNG signature are taken
    // as PNG and anything else as SVG.
    const bool png = cairo->IsPNG() || (!cairo->IsSVG() && Bytes.startsWith("\x89PNG"));
    const QLatin1String own = png ? QLatin1String(".PNG") : QLatin1String(".SVG");
    Ext = nameExt.toUpper() == own ? nameExt : QString(own);
    return true;
  }
  if (const TPicture* picture = Obj.VCLImage()) {
    Bytes = picture->Bytes();
    if (Bytes.isEmpty())
      return false;
    const TPicture::TKind kind = picture->Kind();
    // The name's extension is used only when it maps to the same known kind as the picture.
    // Otherwise the picture's own extension is stored.
    const bool nameFits = !nameExt.isEmpty() && TPicture::KindOfExtension(nameExt) == kind &&
                          kind != TPicture::pkUnknown;
    Ext = nameFits ? nameExt : picture->Extension();
    return true;
  }
  // With no picture or with empty bytes, false makes the caller write an image size of 0 and no
  // extension.
  return false;
}

} // namespace

// Numbers 1 to 8 come from files of versions 9 to 14; any other number, 0 included, gives
// DefaultLangCode.
QString LangCodeOfNumber(std::int32_t Number) {
  switch (Number) {
  case 1: return QStringLiteral("en-US");
  case 2: return QStringLiteral("en-GB");
  case 3: return QStringLiteral("fr-FR");
  case 4: return QStringLiteral("de-DE");
  case 5: return QStringLiteral("es-ES");
  case 6: return QStringLiteral("pt-PT");
  case 7: return QStringLiteral("pt-BR");
  case 8: return QStringLiteral("la-LA");
  default: return DefaultLangCode;
  }
}

void LoadMapObjFromStream(TMapFileReader& R, TMapObj& Obj) {
  const int v = R.Version();

  std::array<std::int32_t, 8> area = {Obj.AreaInfo.Area.x1,    Obj.AreaInfo.Area.y1,
                                      Obj.AreaInfo.Area.x2,    Obj.AreaInfo.Area.y2,
                                      Obj.AreaInfo.ImageWidth, Obj.AreaInfo.ImageHeight,
                                      Obj.AreaInfo.TextWidth,  Obj.AreaInfo.TextHeight};
  const qint64 areaAt = R.Pos();
  R.ReadSized(area.data(), sizeof area, "node box");
  // The box must have its corners in order, every value must be within map range, and the four
  // sizes (index 4 and up) must not be negative. Example: (10, 20, 5, 40) fails because x1 is
  // greater than x2.
  bool areaSound = area[0] <= area[2] && area[1] <= area[3];
  for (std::size_t i = 0; i < area.size(); ++i)
    areaSound = areaSound && InMapRange(area[i]) && (i < 4 || area[i] >= 0);
  if (!areaSound)
    R.FailAt(areaAt, QStringLiteral("impossible node box (%1, %2, %3, %4; %5 x %6, %7 x %8)")
                         .arg(area[0])
                         .arg(area[1])
                         .arg(area[2])
                         .arg(area[3])
                         .arg(area[4])
                         .arg(area[5])
                         .arg(area[6])
                         .arg(area[7]));
  Obj.AreaInfo.Area = {area[0], area[1], area[2], area[3]};
  Obj.AreaInfo.ImageWidth = area[4];
  Obj.AreaInfo.ImageHeight = area[5];
  Obj.AreaInfo.TextWidth = area[6];
  Obj.AreaInfo.TextHeight = area[7];

  const qint64 sizeAt = R.Pos();
  const std::int32_t s = R.ReadInt32("image size");
  // A negative size fails here, before ReadImageExtension could take it as a byte count.
  if (s < 0)
    R.FailAt(sizeAt, QStringLiteral("negative image size (%1)").arg(s));
  // The extension comes back upper-cased, so the comparisons below use capitals.
  const QString ext = ReadImageExtension(R, s);
  // A stored picture replaces whatever image the node's defaults brought.
  Obj.SetCairoImage(nullptr);
  if (s > 0) {
    const QByteArray bytes = R.ReadBytes(s, "image bytes");
    if (ext == QLatin1String(".PNG") || ext == QLatin1String(".SVG")) {
      auto image = std::make_unique<TCairoImage>();
      // A picture that does not decode is not worth failing the map for.
      if (ext == QLatin1String(".PNG"))
        image->LoadPNGFromBuffer(bytes);
      else
        image->LoadSVGFromBuffer(bytes);
      // The image is kept as a Cairo image when it decoded or when it still holds its buffer; only
      // bytes with neither go to a TPicture.
      if (image->HasImage() || !image->Buffer().isEmpty()) {
        Obj.SetCairoImage(std::move(image));
      } else {
        // Bytes that do not decode are still the user's picture: kept undrawn, saved back.
        auto picture = std::make_unique<TPicture>();
        picture->LoadFromBuffer(bytes, ext);
        Obj.SetVCLImage(std::move(picture));
      }
    } else {
      auto picture = std::make_unique<TPicture>();
      picture->LoadFromBuffer(bytes, ext);
      Obj.SetVCLImage(std::move(picture));
    }
  }

  // Starts from the node's current type, then takes the stored one.
  std::int32_t objType = Obj.Params.ObjType;
  R.ReadSizedInt(objType, "node type");
  // Only image nodes hold a picture; the name and custom flag are read below.
  if (objType != otImage) {
    Obj.SetCairoImage(nullptr);
    Obj.SetVCLImage(nullptr);
  }
  Obj.Params.ObjType = objType;
  R.ReadSizedInt(Obj.Params.TextLayout, "title layout");
  R.ReadSizedValue(Obj.Params.BrushColor, "fill colour");
  R.ReadSizedValue(Obj.Params.PenColor, "frame colour");
  R.ReadSizedInt(Obj.Params.PenWidth, "frame width");
  // Converts a width stored in map units by old programs into a step; later saves write the step.
  Obj.Params.PenWidth = PenWidthStep(Obj.Params.PenWidth, NodePenWidthUnit);
  Obj.Params.ImageFile = R.ReadString("image file name");
  // Read into a local and applied after the other flags through SetTransparent. Files before
  // version 8 keep the node's current transparency.
  bool transparent = Obj.Params.Transparent;
  if (v >= 8)
    R.ReadSizedBool(transparent, "transparent flag");
  if (v >= 1)
    R.ReadSizedBool(Obj.Params.CustomImg, "custom image flag");
  if (v >= 11)
    R.ReadSizedBool(Obj.Params.FrameImage, "frame image flag");
  else
    Obj.Params.FrameImage = false;
  Obj.SetTransparent(transparent);

  ReadTitleStyle(R, Obj.TitleParams);
  Obj.Title = R.ReadString("title");
  // Titles from files before version 12, and rich titles the component cannot read, are rebuilt
  // from the plain title and its style, which is why both are read first.
  bool rebuildTitle = v < 12;
  if (v >= 12) {
    Obj.TitleText = R.ReadBlob("rich title");
    R.ReadSizedBool(Obj.HasTitle, "title flag");
    rebuildTitle = !RichTitleReadable(Obj.RichEdit(), Obj.TitleText);
  }
  if (rebuildTitle) {
    Obj.TitleText.clear();
    Obj.UpdateTitleStreamFromText();
  }
  R.ReadSizedInt(Obj.ChildCnt, "child count");
  if (v >= 3)
    Obj.DeepText = R.ReadBlob("deep text");
  if (v >= 7)
    R.ReadSizedBool(Obj.HasDeep, "deep text flag");
  // The node's current language is the fallback for files that store none.
  Obj.SetLangCode(ReadLanguage(R, Obj.LangCode()));

  if (v >= 4) {
    const qint64 countAt = R.Pos();
    std::int32_t links = 0;
    R.ReadSizedInt(links, "link count");
    // Each link takes at least 16 bytes, so with 100 bytes left at most 6 links (100 / 16) are
    // allowed, and a larger count fails before any link is made.
    if (links < 0 || qint64(links) > R.Remaining() / MinLinkRecordBytes)
      R.FailAt(countAt, QStringLiteral("link count %1 is more than the rest of the file can hold")
                            .arg(links));
    // Cleared only for files of version 4 and later; older files leave the node's links as they
    // were.
    Obj.Links.clear();
    for (std::int32_t i = 0; i < links; ++i) {
      auto link = std::make_unique<TLink>();
      R.ReadSizedInt(link->Icon, "link icon");
      link->lType = R.ReadString("link type");
      link->name = R.ReadString("link name");
      link->URI = R.ReadString("link address");
      Obj.Links.push_back(std::move(link));
    }
  }
  // Files before version 13 leave the node's table, row and column as they were.
  if (v >= 13) {
    R.ReadSizedInt(Obj.TableID, "table of the node");
    R.ReadSizedInt(Obj.TableRow, "table row of the node");
    R.ReadSizedInt(Obj.TableCol, "table column of the node");
  }

  // The box follows the title as this program lays it out.
  Obj.UpdateTextArea(true);
}

// Always writes the newest layout, in the order LoadMapObjFromStream reads a file of the current
// version. An image size of 0 is written with no extension, which ReadImageExtension handles by
// looking ahead.
void SaveMapObjToStream(TMapFileWriter& W, const TMapObj& Obj) {
  const TAreaInfo& a = Obj.AreaInfo;
  const std::array<std::int32_t, 8> area = {a.Area.x1,    a.Area.y1,     a.Area.x2,   a.Area.y2,
                                            a.ImageWidth, a.ImageHeight, a.TextWidth, a.TextHeight};
  W.WriteSized(area.data(), sizeof area);

  QByteArray bytes;
  QString ext;
  if (PictureForFile(Obj, bytes, ext)) {
    W.WriteInt32(std::int32_t(bytes.size()));
    W.WriteString(ext);
    W.WriteBytes(bytes);
  } else {
    W.WriteInt32(0);
  }

  W.WriteSizedInt(Obj.Params.ObjType);
  W.WriteSizedInt(Obj.Params.TextLayout);
  W.WriteSizedInt(std::int32_t(Obj.Params.BrushColor));
  W.WriteSizedInt(std::int32_t(Obj.Params.PenColor));
  // Written as the step the load produced, not in map units.
  W.WriteSizedInt(Obj.Params.PenWidth);
  W.WriteString(Obj.Params.ImageFile);
  W.WriteSizedBool(Obj.Params.Transparent);
  W.WriteSizedBool(Obj.Params.CustomImg);
  W.WriteSizedBool(Obj.Params.FrameImage);
  WriteTitleStyle(W, Obj.TitleParams);
  W.WriteString(Obj.Title);
  W.WriteBlob(Obj.TitleText);
  W.WriteSizedBool(Obj.HasTitle);
  W.WriteSizedInt(Obj.ChildCnt);
  W.WriteBlob(Obj.DeepText);
  W.WriteSizedBool(Obj.HasDeep);
  W.WriteString(Obj.LangCode());
  W.WriteSizedInt(std::int32_t(Obj.Links.size()));
  for (const auto& link : Obj.Links) {
    W.WriteSizedInt(link->Icon);
    W.WriteString(link->lType);
    W.WriteString(link->name);
    W.WriteString(link->URI);
  }
  W.WriteSizedInt(Obj.TableID);
  W.WriteSizedInt(Obj.TableRow);
  W.WriteSizedInt(Obj.TableCol);
}

namespace {

// The memory image of TArrowParams in the file: three int32 values, the flag and padding.
struct TStoredArrowParams {
  std::int32_t ArrowType;
  std::uint32_t PenColor;
  std::int32_t PenWidth;
  std::uint8_t DrawOver;
  // Zeroed on both load and save, so that the 16 bytes written do not depend on leftover memory.
  std::uint8_t Padding[3];
};
// The file holds exactly these 16 bytes, so any change to the layout breaks reading.
static_assert(sizeof(TStoredArrowParams) == 16);

} // namespace

void LoadArrowFromStream(TMapFileReader& R, TArrow& Arrow) {
  const int v = R.Version();
  // Four int32 end points are read as one block.
  R.ReadSized(Arrow.Point.data(), sizeof(std::int32_t) * 4, "relation end points");
  // Starts from the relation's current look, which the stored bytes then replace.
  TStoredArrowParams p{Arrow.Params.ArrowType, Arrow.Params.PenColor, Arrow.Params.PenWidth,
                       std::uint8_t(Arrow.Params.DrawOver ? 1 : 0), {0, 0, 0}};
  R.ReadSized(&p, sizeof p, "relation look");
  Arrow.Params.ArrowType = p.ArrowType;
  Arrow.Params.PenColor = p.PenColor;
  Arrow.Params.PenWidth = PenWidthStep(p.PenWidth, ArrowPenWidthUnit);
  // Files from version 2 on store the flag again below, and that later value wins.
  Arrow.Params.DrawOver = p.DrawOver != 0;

  ReadTitleStyle(R, Arrow.TitleParams);
  Arrow.Title = R.ReadString("relation title");
  // Same rebuilding rule as for a node's title.
  bool rebuildTitle = v < 12;
  if (v >= 12) {
    Arrow.TitleText = R.ReadBlob("relation rich title");
    R.ReadSizedBool(Arrow.HasTitle, "relation title flag");
    rebuildTitle = !RichTitleReadable(Arrow.RichEdit(), Arrow.TitleText);
  }
  if (rebuildTitle) {
    Arrow.TitleText.clear();
    Arrow.UpdateTitleStreamFromText();
  }
  if (v >= 2)
    R.ReadSizedBool(Arrow.Params.DrawOver, "relation drawn over flag");
  Arrow.SetLangCode(ReadLanguage(R, Arrow.LangCode()));
  Arrow.UpdateTextArea();
}

void SaveArrowToStream(TMapFileWriter& W, const TArrow& Arrow) {
  W.WriteSized(Arrow.Point.data(), sizeof(std::int32_t) * 4);
  const TStoredArrowParams p{Arrow.Params.ArrowType, Arrow.Params.PenColor, Arrow.Params.PenWidth,
                             std::uint8_t(Arrow.Params.DrawOver ? 1 : 0), {0, 0, 0}};
  W.WriteSized(&p, sizeof p);
  WriteTitleStyle(W, Arrow.TitleParams);
  W.WriteString(Arrow.Title);
  W.WriteBlob(Arrow.TitleText);
  W.WriteSizedBool(Arrow.HasTitle);
  W.WriteSizedBool(Arrow.Params.DrawOver);
  W.WriteString(Arrow.LangCode());
}

// Rows and columns must each lie between 0 and 20 before anything is sized by them. Example: a
// table of 25 rows fails here.
void LoadTableFromStream(TMapFileReader& R, TTable& Table) {
  R.ReadSizedInt(Table.ID, "table identity");
  const qint64 sizeAt = R.Pos();
  R.ReadSizedInt(Table.nRows, "table row count");
  R.ReadSizedInt(Table.nCols, "table column count");
  if (Table.nRows < 0 || Table.nRows > MaxTableLines || Table.nCols < 0 ||
      Table.nCols > MaxTableLines)
    R.FailAt(sizeAt, QStringLiteral("a table of %1 rows and %2 columns")
                         .arg(Table.nRows)
                         .arg(Table.nCols));
  const qint64 placeAt = R.Pos();
  R.ReadSizedInt(Table.Top, "table top");
  R.ReadSizedInt(Table.Left, "table left");
  // Only the position is range-checked here; width, height and grab offsets are read as stored.
  if (!InMapRange(Table.Top) || !InMapRange(Table.Left))
    R.FailAt(placeAt, QStringLiteral("a table placed at (%1, %2)").arg(Table.Left).arg(Table.Top));
  R.ReadSizedInt(Table.Width, "table width");
  R.ReadSizedInt(Table.Height, "table height");
  R.ReadSizedInt(Table.DispX, "table grab offset");
  R.ReadSizedInt(Table.DispY, "table grab offset");
  for (std::vector<std::int32_t>* list : {&Table.RowHeight, &Table.ColWidth}) {
    const qint64 countAt = R.Pos();
    std::int32_t n = 0;
    R.ReadSizedInt(n, "table line count");
    // Each list holds at most 20 sizes, and no more than the rest of the file can hold at 4 bytes
    // each.
    if (n < 0 || n > MaxTableLines || qint64(n) > R.Remaining() / MinTableLineBytes)
      R.FailAt(countAt, QStringLiteral("a table line count of %1").arg(n));
    list->assign(std::size_t(n), 0);
    for (std::int32_t& size : *list)
      R.ReadSizedInt(size, "table line size");
  }
}

void SaveTableToStream(TMapFileWriter& W, const TTable& Table) {
  // Same order as LoadTableFromStream reads, with row heights and column widths each written as a
  // count followed by the values.
  for (std::int32_t v : {Table.ID, Table.nRows, Table.nCols, Table.Top, Table.Left, Table.Width,
                         Table.Height, Table.DispX, Table.DispY})
    W.WriteSizedInt(v);
  for (const std::vector<std::int32_t>* list : {&Table.RowHeight, &Table.ColWidth}) {
    W.WriteSizedInt(std::int32_t(list->size()));
    for (std::int32_t size : *list)
      W.WriteSizedInt(size);
  }
}

// ---- Whole maps ----

QByteArray SaveSituationToBytes(TSituation& Sit, const TMapProperties& Props) {
  // The header is written first with the current version, then the three counts together, so that
  // the reader can check them all before making any node.
  QByteArray out;
  TMapFileWriter W(out);
  W.WriteInt32(MapFileMagic);
  W.WriteByte(MapFileCurrentVersion);
  W.WriteString(Props.MapName);
  W.WriteString(Props.Author);
  W.WriteString(Props.ClassName);
  W.WriteString(Props.Date);
  W.WriteInt32(std::int32_t(Props.Comments.size()));
  for (const QString& line : Props.Comments)
    W.WriteString(line);

  W.WriteInt32(std::int32_t(Sit.Objects.size()));
  W.WriteInt32(std::int32_t(Sit.Arrows.size()));
  W.WriteInt32(std::int32_t(Sit.Tables.size()));
  for (const auto& obj : Sit.Objects)
    SaveMapObjToStream(W, *obj);

  // Relations store their ends as positions in Sit.Objects; an end not found in that list is
  // written as -1.
  std::unordered_map<const TMapObj*, std::int32_t> index;
  for (std::size_t i = 0; i < Sit.Objects.size(); ++i)
    index.emplace(Sit.Objects[i].get(), std::int32_t(i));
  for (const auto& arrow : Sit.Arrows) {
    for (const TMapObj* end : arrow->Obj) {
      const auto it = index.find(end);
      W.WriteInt32(it == index.end() ? -1 : it->second);
    }
    SaveArrowToStream(W, *arrow);
  }
  for (const auto& table : Sit.Tables)
    SaveTableToStream(W, *table);

  const TStructure& s = *Sit.Structure;
  W.WriteByte(s.HasStructure ? 1 : 0);
  W.WriteByte(s.Edited ? 1 : 0);
  // Called before the reading order is written, as IndexesToIDs is called after it is read. This
  // call is why Sit is not const.
  Sit.IDsToIndexes();
  const TReadOrder& order = *s.ReadOrder;
  W.WriteInt32(order.Count());
  for (int i = 0; i < order.Count(); ++i) {
    W.WriteInt32(order.Item[std::size_t(i)]);
    W.WriteInt32(order.ItemType[std::size_t(i)]);
    W.WriteInt32(order.Level[std::size_t(i)]);
  }
  return out;
}

namespace {

void ReadMapBody(TMapFileReader& R, TSituation& Sit, TMapProperties& Props) {
  const int v = R.Version();
  if (v >= 1) {
    Props.MapName = R.ReadString("map name");
    Props.Author = R.ReadString("author");
    Props.ClassName = R.ReadString("class name");
    Props.Date = R.ReadString("date");
    // The second argument of ReadCount is the smallest number of bytes each entry takes, and it is
    // 0 where the counts are checked together below.
    const std::int32_t comments = R.ReadCount("comment line count", 4);
    for (std::int32_t i = 0; i < comments; ++i)
      Props.Comments.append(R.ReadString("comment line"));
  }

  const qint64 countsAt = R.Pos();
  const std::int32_t nodes = R.ReadCount("node count", 0);
  const std::int32_t arrows = R.ReadCount("relation count", 0);
  const std::int32_t tables = v >= 13 ? R.ReadCount("table count", 0) : 0;
  // The sum is taken in 64 bits. Example: 1000 nodes need at least 68,000 bytes, so a file with
  // 50,000 bytes left fails before any node is made.
  if (qint64(nodes) * MinNodeRecordBytes + qint64(arrows) * MinArrowEntryBytes +
          qint64(tables) * MinTableRecordBytes >
      R.Remaining())
    R.FailAt(countsAt, QStringLiteral("%1 nodes, %2 relations and %3 tables cannot fit in the "
                                      "rest of the file")
                           .arg(nodes)
                           .arg(arrows)
                           .arg(tables));

  TMap* map = Sit.Map();
  Sit.Objects.reserve(std::size_t(nodes));
  for (std::int32_t i = 0; i < nodes; ++i) {
    auto obj = std::make_unique<TMapObj>(map);
    LoadMapObjFromStream(R, *obj);
    // A text-only node is resized to the very box it was loaded with.
    if (obj->Params.ObjType == otTextOnly) {
      const TArea box = obj->AreaInfo.Area;
      obj->Resize(box, box);
    }
    Sit.Objects.push_back(std::move(obj));
  }

  Sit.Arrows.reserve(std::size_t(arrows));
  for (std::int32_t i = 0; i < arrows; ++i) {
    const qint64 at = R.Pos();
    const std::int32_t first = R.ReadInt32("first node of a relation");
    const std::int32_t second = R.ReadInt32("second node of a relation");
    // Both ends must be positions of nodes already loaded; a relation that names node 7 in a map
    // of 5 nodes fails.
    if (first < 0 || first >= nodes || second < 0 || second >= nodes)
      R.FailAt(at, QStringLiteral("relation %1 joins nodes %2 and %3 of %4")
                       .arg(i)
                       .arg(first)
                       .arg(second)
                       .arg(nodes));
    auto arrow = std::make_unique<TArrow>(map, Sit.Objects[std::size_t(first)].get(),
                                          Sit.Objects[std::size_t(second)].get());
    LoadArrowFromStream(R, *arrow);
    Sit.Arrows.push_back(std::move(arrow));
  }

  // Errors about cells are reported at the start of the tables, since no single offset holds them.
  const qint64 tablesAt = R.Pos();
  for (std::int32_t i = 0; i < tables; ++i) {
    auto table = std::make_unique<TTable>(map);
    LoadTableFromStream(R, *table);
    table->Map = map;
    Sit.Tables.push_back(std::move(table));
  }
  // Cells must lie inside their table: the arrangement indexes its grid by them.
  for (std::size_t i = 0; i < Sit.Objects.size(); ++i) {
    const TMapObj& obj = *Sit.Objects[i];
    if (obj.TableID < 0)
      continue;
    for (const auto& table : Sit.Tables) {
      if (table->ID != obj.TableID)
        continue;
      // Rows and columns count from 1. Example: in a table of 3 x 2, a node at row 4 or at column
      // 0 fails. A node whose table ID matches no table is not checked.
      if (obj.TableRow < 1 || obj.TableRow > table->nRows || obj.TableCol < 1 ||
          obj.TableCol > table->nCols)
        R.FailAt(tablesAt, QStringLiteral("node %1 lies in cell (%2, %3) outside its table %4 of "
                                          "%5 x %6")
                               .arg(i)
                               .arg(obj.TableRow)
                               .arg(obj.TableCol)
                               .arg(obj.TableID)
                               .arg(table->nRows)
                               .arg(table->nCols));
      break;
    }
  }

  // The structure comes from version 5 on, the edited flag from version 10, and a level for each
  // entry from version 6 (12 bytes per entry, 8 before, with the level 0).
  if (v >= 5) {
    TStructure& s = *Sit.Structure;
    s.HasStructure = R.ReadByte("structure flag") != 0;
    if (v >= 10)
      s.Edited = R.ReadByte("edited flag") != 0;
    const std::int32_t entries = R.ReadCount("reading order entry count", v >= 6 ? 12 : 8);
    for (std::int32_t i = 0; i < entries; ++i) {
      const std::int32_t item = R.ReadInt32("reading order entry");
      const std::int32_t type = R.ReadInt32("reading order entry");
      const std::int32_t level = v >= 6 ? R.ReadInt32("reading order entry") : 0;
      s.ReadOrder->AddItem(item, -1, type, level);
    }
  }
  // Turns the reading order back into the form the situation keeps, the counterpart of
  // IDsToIndexes in saving.
  Sit.IndexesToIDs();
}

} // namespace

TMapFileStatus LoadSituationFromBytes(const QByteArray& Bytes, TSituation& Sit,
                                      TMapProperties& Props) {
  TMapFileStatus status;
  // Nodes, relations and tables are replaced whatever happens; a failed load leaves none.
  Sit.Clear();
  TMapFileReader R(Bytes);
  try {
    // A file shorter than 4 bytes is reported as not a map file rather than as damaged.
    if (Bytes.size() < 4 || R.ReadInt32("magic") != MapFileMagic) {
      status.Error = TMapFileStatus::feNotAMapFile;
      status.Reason = QStringLiteral("not a map file");
      return status;
    }
    status.Version = R.ReadByte("version");
    // The version is one byte and is compared as read; a file of the current version or older goes
    // on.
    if (status.Version > MapFileCurrentVersion) {
      status.Error = TMapFileStatus::feNewerVersion;
      status.Reason = QStringLiteral("written by a newer version (format %1; this program reads "
                                     "up to %2)")
                          .arg(status.Version)
                          .arg(MapFileCurrentVersion);
      return status;
    }
    R.SetVersion(status.Version);

    // Build everything aside; the caller's situation only sees a complete map.
    TSituation fresh(Sit.Map());
    // Copied from the situation after Clear, so a file before version 5, which stores no
    // structure, keeps these flags and this reading order.
    fresh.Structure->HasStructure = Sit.Structure->HasStructure;
    fresh.Structure->Edited = Sit.Structure->Edited;
    fresh.Structure->ReadOrder->Assign(*Sit.Structure->ReadOrder);
    // Read into a copy, so the caller's properties change only when the whole map has loaded.
    TMapProperties props = Props;
    ReadMapBody(R, fresh, props);

    // Swapped only after ReadMapBody has returned; on damage the exception skips these lines and
    // fresh is discarded with whatever it holds.
    std::swap(Sit.Objects, fresh.Objects);
    std::swap(Sit.Arrows, fresh.Arrows);
    std::swap(Sit.Tables, fresh.Tables);
    std::swap(Sit.Structure, fresh.Structure);
    Props = std::move(props);
  } catch (const TMapFileDamage& damage) {
    // The offset tells where in the file the damage was found.
    status.Error = TMapFileStatus::feDamaged;
    status.Offset = damage.Offset;
    status.Reason = damage.Reason();
  }
  return status;
}

TMapFileStatus LoadSituationFromFile(const QString& FileName, TSituation& Sit,
                                     TMapProperties& Props) {
  TMapFileStatus status;
  QFile file(FileName);
  // Each early failure clears the situation, as a failed LoadSituationFromBytes does, so callers
  // see the same empty result either way.
  if (!file.exists()) {
    Sit.Clear();
    status.Error = TMapFileStatus::feMissing;
    status.Reason = QStringLiteral("no such file");
    return status;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    Sit.Clear();
    status.Error = TMapFileStatus::feCannotOpen;
    status.Reason = QStringLiteral("cannot be opened: %1").arg(file.errorString());
    return status;
  }
  const QByteArray bytes = file.readAll();
  // readAll has no failure result of its own, so the device's error is checked after it.
  if (file.error() != QFileDevice::NoError) {
    Sit.Clear();
    status.Error = TMapFileStatus::feCannotOpen;
    status.Reason = QStringLiteral("cannot be read: %1").arg(file.errorString());
    return status;
  }
  return LoadSituationFromBytes(bytes, Sit, Props);
}

bool SaveSituationToFile(const QString& FileName, TSituation& Sit, const TMapProperties& Props) {
  return WriteFileAtomically(FileName, SaveSituationToBytes(Sit, Props));
}

int CheckMapFile(const QString& FileName) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    return cmfNotAMapFile;
  // The magic number and the version byte are the first 5 bytes, and only they are read.
  const QByteArray head = file.read(5);
  if (head.size() < 5)
    return cmfNotAMapFile;
  std::int32_t magic;
  std::memcpy(&magic, head.constData(), 4);
  if (magic != MapFileMagic)
    return cmfNotAMapFile;
  // The version byte is read unsigned, so a byte of 200 counts as newer rather than as negative.
  return static_cast<unsigned char>(head.at(4)) > MapFileCurrentVersion ? cmfNewerVersion
                                                                         : cmfReadable;
}

bool WriteFileAtomically(const QString& FileName, const QByteArray& Bytes,
                         const TFileBytesWriter& Write) {
  // QSaveFile writes beside the target, syncs to disk on commit and renames over the target;
  // anything short of a full commit leaves the target alone.
  QSaveFile file(FileName);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  // A given Write callback decides success; without one, a short write counts as failure.
  const bool written =
      Write ? Write(file, Bytes) : file.write(Bytes) == qint64(Bytes.size());
  if (!written) {
    // Discards the written bytes so that the target keeps its old content.
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

bool TMap::SaveToFile(const QString& aFileName, bool AutoSave) {
  if (!SaveSituationToFile(aFileName, *Situation, MapProps))
    return false;
  // An autosave writes the file but leaves the map's name, file name and save point alone, so the
  // autosaved copy does not become the file of the map.
  if (!AutoSave) {
    name = GetMapName(aFileName);
    FileName = aFileName;
    // The map's name in its properties becomes the file name with its extension.
    MapProps.MapName = QFileInfo(aFileName).fileName();
    HasOwnName = true;
    SetSavePoint();
  }
  return true;
}

bool TMap::LoadFromFile(const QString& aFileName, bool ShowErrors) {
  LastLoadStatus = LoadSituationFromFile(aFileName, *Situation, MapProps);
  const TMapFileStatus::TError error = LastLoadStatus.Error;
  // Missing files and files from newer versions are not reported through MapFileError; every other
  // failure is, when the service is set.
  if (ShowErrors && error != TMapFileStatus::feNone && error != TMapFileStatus::feMissing &&
      error != TMapFileStatus::feNewerVersion && FServices.MapFileError)
    FServices.MapFileError(LastLoadStatus);
  // The name and file are taken even when loading failed, and the tables are arranged and an undo
  // point saved from whatever the situation then holds, which may be nothing.
  name = GetMapName(aFileName);
  FileName = aFileName;
  HasOwnName = true;
  ArrangeAllTables();
  SaveUndoSituation();
  return LastLoadStatus.Ok();
}
