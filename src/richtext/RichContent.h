#pragma once

// The content of a rich text as plain values, between the QTextDocument and the stream: the
// stream writer and reader never touch Qt's document, and the document is only ever built from
// content that the reader has checked in full.

#include "TRichEdit.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

struct TRichTable;

// One inline piece of a paragraph.
struct TRichRun {
  enum TKind { rkText, rkPicture };
  TKind Kind = rkText;
  QString Text;      // rkText: never empty, never holds a paragraph or object character
  int StyleNo = 0;   // rkText
  QByteArray Bytes;  // rkPicture: the picture file as it came
  QByteArray Format; // rkPicture: image format name ("png", "jpeg", ...)
  int Width = 0;     // rkPicture: shown size in pixels, 0 for the picture's own
  int Height = 0;

  bool operator==(const TRichRun&) const = default;
};

struct TRichParagraph {
  TRichAlignment Alignment = raLeft;
  int StyleNo = 0; // the style of an empty paragraph and of text typed at its start
  std::vector<TRichRun> Runs;

  bool operator==(const TRichParagraph&) const = default;
};

// A sequence of paragraphs and tables. It starts and ends with a paragraph and never holds two
// tables in a row, as a frame of QTextDocument always does.
struct TRichBlock {
  TRichParagraph Paragraph;          // when Table is null
  std::shared_ptr<TRichTable> Table; // shared only to keep the struct copyable
};
using TRichFlow = std::vector<TRichBlock>;

struct TRichTable {
  int Rows = 0;
  int Cols = 0;
  std::vector<TRichFlow> Cells; // row by row, Rows * Cols of them
};

struct TRichContent {
  std::vector<TRichTextStyle> Styles; // never empty
  TRichFlow Body;
};

// The stream format of RichStreamFormat.md.
QByteArray WriteRichStream(const TRichContent& content);
// Returns false for anything that is not a complete, consistent stream of a version it knows;
// `content` then holds whatever had been read, and is not to be used.
bool ReadRichStream(const QByteArray& stream, TRichContent& content);

// Characters that would change the structure of a QTextDocument if they were inserted as text.
bool IsStructureChar(QChar c);

// The limits of the format, shared by the writer (which keeps within them) and the reader.
inline constexpr int RichMaxFontNameLength = 255;
inline constexpr int RichMinFontSize = 1;
inline constexpr int RichMaxFontSize = 1000;
inline constexpr int RichMaxPictureSide = 100000;
inline constexpr int RichMaxFormatNameLength = 32;
inline constexpr int RichMaxTableDepth = 8;
