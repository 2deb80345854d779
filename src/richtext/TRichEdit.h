#pragma once

// The rich-text component: titles and deep texts of maps are rich texts held as byte streams in
// this component's own stream format (see RichStreamFormat.md). One hidden TRichEdit is shared by
// every map to build, inspect and restyle such streams; the text windows edit the same document.

#include "TColor.h"

#include <QByteArray>
#include <QString>
#include <QTextFormat>

#include <memory>
#include <vector>

class QTextCursor;
class QTextDocument;

// One text style of a document. Every run of text carries the number of its style.
struct TRichTextStyle {
  QString FontName = QStringLiteral("arial");
  int Size = 12; // points
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  bool AllCaps = false; // shown in capitals
  TColor Color = clBlack;
  TColor BackColor = clNone; // clNone: no background
  // Voice styles of the text windows: a run read with another voice, shown in its colour.
  bool VoiceStyle = false;
  TColor VoiceColor = clNone;

  bool operator==(const TRichTextStyle&) const = default;
};

// Paragraph alignment, numbered as in the map's plain title style.
enum TRichAlignment : int { raLeft = 0, raRight = 1, raCenter = 2, raJustify = 3 };

// One item of the item view: a run of one style within a paragraph, a picture, or a table.
struct TRichItem {
  enum TKind { ikText, ikPicture, ikTable };
  TKind Kind = ikText;
  QString Text;         // the run's text (empty for pictures and tables)
  int StyleNo = 0;      // index into Styles()
  bool NewLine = false; // the item starts a new paragraph

  bool operator==(const TRichItem&) const = default;
};

// One run of text for building a document of several styles (MakeFromRuns).
struct TRichTextRun {
  QString Text; // line breaks in it start new paragraphs too
  int StyleNo = 0;
  bool NewParagraph = false;         // the run starts a paragraph (the first run always does)
  TRichAlignment Alignment = raLeft; // of the paragraph the run starts
};

// The document is one QTextDocument. Every character format carries its text-style number in
// StyleNoProperty and is kept equal to what CharFormat() makes of that style; paragraph
// alignment is the block format's. Pictures are QTextImageFormat objects whose original file
// bytes are the document's image resource of that name, with the image format name in
// PictureFormatProperty. Tables are QTextTable frames.
//
// The item view (Items) lists, in reading order: for every paragraph its runs of one style
// (text items) and its pictures, the first of them with NewLine set; an empty paragraph gives
// one empty text item in the paragraph's own style, except that an empty document has no items.
// A table gives one ikTable item (NewLine set) followed by the items of its cells, row by row,
// each cell starting with a NewLine item. Picture and table items have StyleNo 0.
//
// Styles() is never empty: an empty or cleared component has the one default style.
class TRichEdit {
public:
  // The text-style number of a run, a property of its character format.
  static constexpr int StyleNoProperty = QTextFormat::UserProperty + 1;
  // The image format name ("png", "jpeg") of a picture's bytes, on its QTextImageFormat.
  static constexpr int PictureFormatProperty = QTextFormat::UserProperty + 2;

  TRichEdit();
  ~TRichEdit();
  TRichEdit(const TRichEdit&) = delete;
  TRichEdit& operator=(const TRichEdit&) = delete;

  // Service 1: clears the component, inserts `text` (line breaks start paragraphs) in one style
  // with the given alignment, and returns the saved stream.
  QByteArray MakeFromPlainText(const QString& text, const TRichTextStyle& style,
                               TRichAlignment alignment);

  // Service 2: loads a stream. Returns false, and leaves the component empty, when the bytes are
  // not a stream of this component (damaged or written elsewhere).
  bool LoadStream(const QByteArray& stream);
  // The items of the loaded document in reading order, with their styles.
  std::vector<TRichItem> Items() const;
  const std::vector<TRichTextStyle>& Styles() const;
  TRichAlignment FirstParagraphAlignment() const;
  QString PlainText() const; // paragraphs joined with "\n"

  // Service 3: restyles every text style of the loaded document.
  void SetAllFontSizes(int size);
  void ToggleAllCaps(); // styles with the flag lose it, every other gains it

  // Service 4: saves the loaded or built document.
  QByteArray SaveStream() const;

  void Clear();
  // The underlying document, for the editor widget and the layout code.
  QTextDocument* Document() const;

  // Building documents piece by piece (importers, tests). MakeFromRuns clears the component,
  // takes the style list and the runs, and returns the saved stream.
  QByteArray MakeFromRuns(const std::vector<TRichTextStyle>& styles,
                          const std::vector<TRichTextRun>& runs);
  // Returns the number of an equal style of the list, appending the style when there is none.
  int AddStyle(const TRichTextStyle& style);
  // The character format of a style as the document shows it, style number included.
  QTextCharFormat CharFormat(int styleNo) const;
  // The style number a character format carries; 0 when it carries none the list has.
  int StyleNoOf(const QTextCharFormat& format) const;
  // Inserts at the cursor of Document(): text in a style, or a picture from the bytes of an
  // image file (format detected from the bytes when not given; size 0 is the picture's own).
  void InsertText(QTextCursor& cursor, const QString& text, int styleNo);
  void InsertPicture(QTextCursor& cursor, const QByteArray& bytes, const QByteArray& format = {},
                     int width = 0, int height = 0);

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
