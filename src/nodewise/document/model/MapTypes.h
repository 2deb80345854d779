#pragma once

// Records and enumerations of the map document. Records are plain values: copying one copies
// everything in it.

#include "TColor.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// A rectangle from (x1, y1) to (x2, y2), both corners inclusive; map units unless said otherwise.
struct TArea {
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
  std::int32_t x2 = 0;
  std::int32_t y2 = 0;

  bool operator==(const TArea&) const = default;
};

// The box of a node: the whole box, the image (or shape) part and the laid-out title.
struct TAreaInfo {
  TArea Area;
  std::int32_t ImageWidth = 0;
  std::int32_t ImageHeight = 0;
  std::int32_t TextWidth = 0;
  std::int32_t TextHeight = 0;

  bool operator==(const TAreaInfo&) const = default;
};

// Node shapes (TObjParams::ObjType).
enum : std::int32_t {
  otImage = 0,
  otRectangle = 1,
  otRoundRect = 2,
  otEllipse = 3,
  otTextOnly = 4,
};

// Title placements (TObjParams::TextLayout).
enum : std::int32_t {
  tlHidden = 0,
  tlInside = 1,
  tlBelow = 2,
  tlAbove = 3,
};

// The look of a node.
struct TObjParams {
  std::int32_t ObjType = otRectangle;
  std::int32_t TextLayout = tlInside;
  TColor BrushColor = clWhite;
  TColor PenColor = clBlack; // clNone: no frame
  std::int32_t PenWidth = 1; // 0: thin dashed frame; n >= 1: solid, n * 200 map units
  QString ImageFile;         // clipart name, or "clipboard.BMP", "paint.BMP", ...
  bool Transparent = false;
  bool FrameImage = false; // an image node also gets its frame and fill
  bool CustomImg = false;  // the user supplied the image

  bool operator==(const TObjParams&) const = default;
};

// Which fields of TObjParams an Apply takes from the new parameters.
struct TObjParamsMask {
  bool Change_ObjType = false;
  bool Change_TextLayout = false;
  bool Change_BrushColor = false;
  bool Change_PenColor = false;
  bool Change_PenWidth = false;
  bool Change_ImageFile = false;
  bool Change_Transparent = false;
  bool Change_CustomImg = false;
  bool Change_FrameImage = false;
};

// ArrowType bits: where the tips are drawn.
enum : std::int32_t {
  atTipAtSecond = 1, // points from the first node to the second
  atTipAtFirst = 2,  // points from the second node to the first
};

// The look of a relation.
struct TArrowParams {
  std::int32_t ArrowType = atTipAtSecond; // two-bit set, see atTipAtSecond / atTipAtFirst
  TColor PenColor = clBlack;
  std::int32_t PenWidth = 1; // as for nodes
  bool DrawOver = false;     // drawn over the nodes instead of under them

  bool operator==(const TArrowParams&) const = default;
};

struct TArrowParamsMask {
  bool Change_ArrowType = false;
  bool Change_PenColor = false;
  bool Change_PenWidth = false;
  bool Change_DrawOver = false;
};

// Font style bits of TTextParams::Style.
enum : std::uint8_t {
  fsBold = 1,
  fsItalic = 2,
  fsUnderline = 4,
  fsStrikeOut = 8,
};

// Paragraph alignment of TTextParams::Alignment.
enum : std::uint8_t {
  taLeftJustify = 0,
  taRightJustify = 1,
  taCenter = 2,
};

// The plain style of a title: used to build a rich title from plain text, and as the default
// style of new titles.
struct TTextParams {
  QString FontName = QStringLiteral("arial");
  std::int32_t Size = 12; // points
  std::uint8_t Style = 0; // fsBold | fsItalic | fsUnderline | fsStrikeOut
  bool UpperCase = false;
  std::uint8_t Alignment = taLeftJustify;
  TColor Foreground = clBlack;
  TColor Background = clNone;

  bool operator==(const TTextParams&) const = default;
};

// A TTextParams as an object of its own (one per measured word of a title layout).
class TTextParamsClass {
public:
  TTextParamsClass() = default;
  explicit TTextParamsClass(const TTextParams& aParams) : Params(aParams) {}
  void Assign(const TTextParamsClass& Other) { Params = Other.Params; }

  TTextParams Params;
};

struct TMapProperties {
  QString MapName;
  QString Author;
  QString ClassName;
  QString Date;
  QStringList Comments;

  bool operator==(const TMapProperties&) const = default;
};

enum TViewMode { vmEditor, vmFullScreen };

enum TReadElementType { rtUnknown, rtObject, rtArrow, rtPause, rtStop };

// What a mouse press hit.
enum TMapEvent { mevNoEvent, mevObjClicked, mevArrClicked, mevLinkClicked };

// Map file versions; the ordinal is the version byte of the file.
enum TNWFormatVersion : std::uint8_t {
  nwFmtVersion001,
  nwFmtVersion002,
  nwFmtVersion003,
  nwFmtVersion004,
  nwFmtVersion005,
  nwFmtVersion006,
  nwFmtVersion007,
  nwFmtVersion008,
  nwFmtVersion009,
  nwFmtVersion010,
  nwFmtVersion011,
  nwFmtVersion012,
  nwFmtVersion013,
  nwFmtVersion014,
  nwFmtVersion015,
  nwFmtVersion016,
};

// Reading-order entry types as stored (TReadOrder::ItemType and the map file).
enum : std::int32_t {
  roNode = 0,
  roArrow = 1,
  roPause = -1,
  roStop = -2,
};

// The language every node falls back to.
inline const QString DefaultLangCode = QStringLiteral("it-IT");

// Language codes held by nodes and relations are exactly five characters: shorter ones are
// padded with "_", longer ones cut.
QString NormalizeLangCode(const QString& Code);

// Font size steps of the bigger/smaller font commands (sizes in points).
std::int32_t BiggerFontSize(std::int32_t Size);
std::int32_t SmallerFontSize(std::int32_t Size);
