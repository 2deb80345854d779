#pragma once

// The rich-text component: titles and deep texts of maps are rich texts held as byte streams in
// this component's own stream format (see RichStreamFormat.md). One hidden TRichEdit is shared by
// every map to build, inspect and restyle such streams; the text windows edit the same document.

#include "TColor.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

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
  QString Text;     // the run's text (empty for pictures and tables)
  int StyleNo = 0;  // index into Styles()
  bool NewLine = false; // the item starts a new paragraph
};

class TRichEdit {
public:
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

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
