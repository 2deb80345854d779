// The records of a map file: nodes, relations and tables, read as every format version wrote
// them and written as the current one.

#include "MapRecords.h"
#include "MapGeometry.h"

#include "MapStream.h"
#include "RichTextBridge.h"
#include "TArrow.h"
#include "TCairoImage.h"
#include "TMapObj.h"
#include "TPicture.h"
#include "TRichEdit.h"
#include "TTable.h"
#include "UserParams.h"

#include <array>

namespace {

// Pen widths above the largest step were stored in map units by old programs.
constexpr std::int32_t MaxPenWidthStep = 5;
constexpr std::int32_t NodePenWidthUnit = 200;
constexpr std::int32_t ArrowPenWidthUnit = 100;
// Map content lies within this distance of the origin (half a million pixels at zoom one). The
// layout adds up boxes (a table row of 20 cells, a box around its title), and those sums must
// stay inside 32 bits; a box beyond it, or one with its corners the wrong way round, is damage.
constexpr std::int32_t MaxMapCoordinate = 50'000'000;

bool InMapRange(std::int32_t v) {
  return v >= -MaxMapCoordinate && v <= MaxMapCoordinate;
}

// The smallest number of bytes a link record and a table line size take; counts are checked
// against them before anything is created.
constexpr qint64 MinLinkRecordBytes = 4 * 4;
constexpr qint64 MinTableLineBytes = 4;

// A width in map units becomes a step; a width so wide that its step would still be above the
// largest is taken as the largest, so that loading the saved map gives the same width again.
std::int32_t PenWidthStep(std::int32_t Stored, std::int32_t Unit) {
  if (Stored <= MaxPenWidthStep)
    return Stored;
  return std::min(Stored / Unit, MaxPenWidthStep);
}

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
  const qsizetype dot = FileName.lastIndexOf(QLatin1Char('.'));
  const qsizetype sep =
      std::max(FileName.lastIndexOf(QLatin1Char('/')), FileName.lastIndexOf(QLatin1Char('\\')));
  if (dot < 0 || dot < sep)
    return {};
  return FileName.mid(dot);
}

// ---- Reading ----

// The image extension after the image size: four ANSI bytes before version 14, a string from
// version 14. With s = 0 there is normally no extension at all, so the reader only looks ahead
// and goes back unless it finds one of the known extensions.
QString ReadImageExtension(TMapFileReader& R, qint64 ImageSize) {
  const qint64 start = R.Pos();
  QString ext;
  bool complete = false;
  if (R.Version() < MapFileVersion::Utf8) {
    if (R.Remaining() >= 4) {
      const QByteArray raw = R.ReadBytes(4, "image extension");
      qsizetype len = raw.size();
      while (len > 0 && raw.at(len - 1) == '\0')
        --len;
      ext = R.DecodeText(raw.constData(), len);
      complete = true;
    }
  } else if (R.Remaining() >= 4) {
    const std::int32_t n = R.ReadInt32("image extension");
    if (n >= 0 && n <= R.Remaining()) {
      const QByteArray raw = R.ReadBytes(n, "image extension");
      ext = R.DecodeText(raw.constData(), raw.size());
      complete = true;
    }
  }
  ext = ext.toUpper();
  if (ImageSize == 0) {
    if (!complete || !IsKnownImageExtension(ext))
      R.Seek(start);
    return {};
  }
  if (!complete)
    R.FailAt(start, QStringLiteral("the image extension runs past the end of the file"));
  return ext;
}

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
  if (!RichEdit || Stream.isEmpty())
    return true;
  return RichEdit->LoadStream(Stream);
}

// The title of a node or relation: its style and plain text, then (from the rich titles on) the
// rich title and its flag. A title of an older file, or one in a stream format the component
// does not read, is rebuilt from the plain title and its style.
template <typename TElement>
void ReadTitle(TMapFileReader& R, TElement& Element, const char* TitleWhat, const char* RichWhat,
               const char* FlagWhat) {
  ReadTitleStyle(R, Element.TitleParams);
  Element.Title = R.ReadString(TitleWhat);
  bool rebuild = R.Version() < MapFileVersion::RichTitles;
  if (!rebuild) {
    Element.TitleText = R.ReadBlob(RichWhat);
    R.ReadSizedBool(Element.HasTitle, FlagWhat);
    rebuild = !RichTitleReadable(Element.RichEdit(), Element.TitleText);
  }
  if (rebuild) {
    Element.TitleText.clear();
    Element.UpdateTitleStreamFromText();
  }
}

QString ReadLanguage(TMapFileReader& R, const QString& Default) {
  if (R.Version() >= MapFileVersion::LangString)
    return R.ReadString("language");
  if (R.Version() >= MapFileVersion::LangNumber) {
    std::int32_t number = 0;
    R.ReadSizedInt(number, "language");
    return LangCodeOfNumber(number);
  }
  return Default;
}

// ---- Writing ----

void WriteTitleStyle(TMapFileWriter& W, const TTextParams& P) {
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
  const QString nameExt = ExtractFileExt(Obj.Params.ImageFile);
  if (const TCairoImage* cairo = Obj.CairoImage()) {
    Bytes = cairo->Buffer();
    if (Bytes.isEmpty())
      return false;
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
    const bool nameFits = !nameExt.isEmpty() && TPicture::KindOfExtension(nameExt) == kind &&
                          kind != TPicture::pkUnknown;
    Ext = nameFits ? nameExt : picture->Extension();
    return true;
  }
  return false;
}

} // namespace

QString LangCodeOfNumber(std::int32_t Number) {
  switch (Number) {
  case 1:
    return QStringLiteral("en-US");
  case 2:
    return QStringLiteral("en-GB");
  case 3:
    return QStringLiteral("fr-FR");
  case 4:
    return QStringLiteral("de-DE");
  case 5:
    return QStringLiteral("es-ES");
  case 6:
    return QStringLiteral("pt-PT");
  case 7:
    return QStringLiteral("pt-BR");
  case 8:
    return QStringLiteral("la-LA");
  default:
    return DefaultLangCode;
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
  if (s < 0)
    R.FailAt(sizeAt, QStringLiteral("negative image size (%1)").arg(s));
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
  Obj.Params.PenWidth = PenWidthStep(Obj.Params.PenWidth, NodePenWidthUnit);
  Obj.Params.ImageFile = R.ReadString("image file name");
  bool transparent = Obj.Params.Transparent;
  if (v >= MapFileVersion::Transparent)
    R.ReadSizedBool(transparent, "transparent flag");
  if (v >= MapFileVersion::Properties)
    R.ReadSizedBool(Obj.Params.CustomImg, "custom image flag");
  if (v >= MapFileVersion::FrameImage)
    R.ReadSizedBool(Obj.Params.FrameImage, "frame image flag");
  else
    Obj.Params.FrameImage = false;
  Obj.SetTransparent(transparent);

  ReadTitle(R, Obj, "title", "rich title", "title flag");
  R.ReadSizedInt(Obj.ChildCnt, "child count");
  if (v >= MapFileVersion::DeepText)
    Obj.DeepText = R.ReadBlob("deep text");
  if (v >= MapFileVersion::HasDeep)
    R.ReadSizedBool(Obj.HasDeep, "deep text flag");
  Obj.SetLangCode(ReadLanguage(R, Obj.LangCode()));

  if (v >= MapFileVersion::Links) {
    const qint64 countAt = R.Pos();
    std::int32_t links = 0;
    R.ReadSizedInt(links, "link count");
    if (links < 0 || qint64(links) > R.Remaining() / MinLinkRecordBytes)
      R.FailAt(
          countAt,
          QStringLiteral("link count %1 is more than the rest of the file can hold").arg(links));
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
  if (v >= MapFileVersion::Tables) {
    R.ReadSizedInt(Obj.TableID, "table of the node");
    R.ReadSizedInt(Obj.TableRow, "table row of the node");
    R.ReadSizedInt(Obj.TableCol, "table column of the node");
  }

  // A text-only node without a title would be an invisible point that nobody can see or pick
  // (files from elsewhere hold such nodes): it becomes a rectangle, of the default size when it
  // has none of its own.
  if (Obj.Params.ObjType == otTextOnly && (!Obj.HasTitle || Obj.Title.trimmed().isEmpty())) {
    Obj.Params.ObjType = otRectangle;
    if (Obj.Params.TextLayout == tlHidden)
      Obj.Params.TextLayout = tlInside;
    if (Obj.AreaInfo.ImageWidth <= 0 || Obj.AreaInfo.ImageHeight <= 0) {
      const std::int32_t w = DefaultUserParams.ObjWidth, h = DefaultUserParams.ObjHeight;
      const std::int32_t cx = MapGeometry::Mid(Obj.AreaInfo.Area.x1, Obj.AreaInfo.Area.x2);
      const std::int32_t cy = MapGeometry::Mid(Obj.AreaInfo.Area.y1, Obj.AreaInfo.Area.y2);
      Obj.AreaInfo.Area = {
          MapGeometry::Sat(std::int64_t(cx) - w / 2), MapGeometry::Sat(std::int64_t(cy) - h / 2),
          MapGeometry::Sat(std::int64_t(cx) + w / 2), MapGeometry::Sat(std::int64_t(cy) + h / 2)};
      Obj.AreaInfo.ImageWidth = w;
      Obj.AreaInfo.ImageHeight = h;
    }
  }

  // The box follows the title as this program lays it out.
  Obj.UpdateTextArea(true);
}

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
  std::uint8_t Padding[3];
};
static_assert(sizeof(TStoredArrowParams) == 16);

} // namespace

void LoadArrowFromStream(TMapFileReader& R, TArrow& Arrow) {
  const int v = R.Version();
  R.ReadSized(Arrow.Point.data(), sizeof(std::int32_t) * 4, "relation end points");
  TStoredArrowParams p{Arrow.Params.ArrowType,
                       Arrow.Params.PenColor,
                       Arrow.Params.PenWidth,
                       std::uint8_t(Arrow.Params.DrawOver ? 1 : 0),
                       {0, 0, 0}};
  R.ReadSized(&p, sizeof p, "relation look");
  Arrow.Params.ArrowType = p.ArrowType;
  Arrow.Params.PenColor = p.PenColor;
  Arrow.Params.PenWidth = PenWidthStep(p.PenWidth, ArrowPenWidthUnit);
  Arrow.Params.DrawOver = p.DrawOver != 0;

  ReadTitle(R, Arrow, "relation title", "relation rich title", "relation title flag");
  if (v >= MapFileVersion::DrawOver)
    R.ReadSizedBool(Arrow.Params.DrawOver, "relation drawn over flag");
  Arrow.SetLangCode(ReadLanguage(R, Arrow.LangCode()));
  Arrow.UpdateTextArea();
}

void SaveArrowToStream(TMapFileWriter& W, const TArrow& Arrow) {
  W.WriteSized(Arrow.Point.data(), sizeof(std::int32_t) * 4);
  const TStoredArrowParams p{Arrow.Params.ArrowType,
                             Arrow.Params.PenColor,
                             Arrow.Params.PenWidth,
                             std::uint8_t(Arrow.Params.DrawOver ? 1 : 0),
                             {0, 0, 0}};
  W.WriteSized(&p, sizeof p);
  WriteTitleStyle(W, Arrow.TitleParams);
  W.WriteString(Arrow.Title);
  W.WriteBlob(Arrow.TitleText);
  W.WriteSizedBool(Arrow.HasTitle);
  W.WriteSizedBool(Arrow.Params.DrawOver);
  W.WriteString(Arrow.LangCode());
}

void LoadTableFromStream(TMapFileReader& R, TTable& Table) {
  R.ReadSizedInt(Table.ID, "table identity");
  const qint64 sizeAt = R.Pos();
  R.ReadSizedInt(Table.nRows, "table row count");
  R.ReadSizedInt(Table.nCols, "table column count");
  if (Table.nRows < 0 || Table.nRows > TTable::MaxLines || Table.nCols < 0 ||
      Table.nCols > TTable::MaxLines)
    R.FailAt(sizeAt,
             QStringLiteral("a table of %1 rows and %2 columns").arg(Table.nRows).arg(Table.nCols));
  const qint64 placeAt = R.Pos();
  R.ReadSizedInt(Table.Top, "table top");
  R.ReadSizedInt(Table.Left, "table left");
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
    if (n < 0 || n > TTable::MaxLines || qint64(n) > R.Remaining() / MinTableLineBytes)
      R.FailAt(countAt, QStringLiteral("a table line count of %1").arg(n));
    list->assign(std::size_t(n), 0);
    for (std::int32_t& size : *list)
      R.ReadSizedInt(size, "table line size");
  }
}

void SaveTableToStream(TMapFileWriter& W, const TTable& Table) {
  for (std::int32_t v : {Table.ID, Table.nRows, Table.nCols, Table.Top, Table.Left, Table.Width,
                         Table.Height, Table.DispX, Table.DispY})
    W.WriteSizedInt(v);
  for (const std::vector<std::int32_t>* list : {&Table.RowHeight, &Table.ColWidth}) {
    W.WriteSizedInt(std::int32_t(list->size()));
    for (std::int32_t size : *list)
      W.WriteSizedInt(size);
  }
}
