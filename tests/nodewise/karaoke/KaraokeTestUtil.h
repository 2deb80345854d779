#pragma once

// Rich texts for the reading tests, built piece by piece through the component, and a view that
// records what the front-end shows.

#include "PictureBytes.h"
#include "TRichEdit.h"
#include "mod_RichViewFrontEnd.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <functional>
#include <memory>
#include <vector>

namespace kktest {

// Text ("\n" starts a paragraph), pictures and tables, appended in reading order.
class TDocBuilder {
public:
  explicit TDocBuilder(TRichEdit& Edit) : FEdit(Edit), FCursor(Edit.Document()) {
    FEdit.Clear();
    FCursor = QTextCursor(FEdit.Document());
  }
  TDocBuilder& Text(const QString& T) { return Text(FCursor, T); }
  TDocBuilder& Text(QTextCursor& C, const QString& T, int StyleNo = 0) {
    const QStringList lines = T.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (i > 0)
        C.insertBlock();
      if (!lines[i].isEmpty())
        FEdit.InsertText(C, lines[i], StyleNo);
    }
    return *this;
  }
  TDocBuilder& Styled(const QString& T, int StyleNo) { return Text(FCursor, T, StyleNo); }
  // A picture; its name (the key of its alias) is given back.
  QString Picture() { return Picture(FCursor); }
  QString Picture(QTextCursor& C) {
    FEdit.InsertPicture(C, nwtest::PngBytes(4, 4, Qt::red));
    return C.charFormat().toImageFormat().name().isEmpty() ? LastPictureName(C)
                                                           : C.charFormat().toImageFormat().name();
  }
  // A table of Rows x Cols after the current paragraph; Fill writes each cell.
  TDocBuilder& Table(int Rows, int Cols,
                     const std::function<void(int Row, int Col, QTextCursor& Cell)>& Fill) {
    return Table(FCursor, Rows, Cols, Fill);
  }
  TDocBuilder& Table(QTextCursor& C, int Rows, int Cols,
                     const std::function<void(int Row, int Col, QTextCursor& Cell)>& Fill) {
    QTextTable* table = C.insertTable(Rows, Cols);
    for (int r = 0; r < Rows; ++r)
      for (int c = 0; c < Cols; ++c) {
        QTextCursor cell = table->cellAt(r, c).firstCursorPosition();
        Fill(r, c, cell);
      }
    C = table->lastCursorPosition();
    C.movePosition(QTextCursor::NextBlock);
    return *this;
  }

private:
  static QString LastPictureName(QTextCursor C) {
    C.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
    return C.charFormat().toImageFormat().name();
  }
  TRichEdit& FEdit;
  QTextCursor FCursor;
};

// A view that keeps the selection and records every highlight change.
class TRecordingView : public TReadingView {
public:
  struct TShown {
    bool Sentence = false;
    int Start = 0;
    int End = 0;
  };
  std::vector<TShown> Shown;
  std::function<void(const TShown&)> OnShown;
  int Anchor = 0;
  int Caret = 0;
  bool IsReadOnly = false;

  void GetSelection(int& A, int& C) const override {
    A = Anchor;
    C = Caret;
  }
  void SetSelection(int A, int C) override {
    Anchor = A;
    Caret = C;
  }
  bool ReadOnly() const override { return IsReadOnly; }
  void SetReadOnly(bool Value) override { IsReadOnly = Value; }
  void ShowSentence(int Start, int End, TColor, TColor) override { Add({true, Start, End}); }
  void ShowWord(int Start, int End, TColor, TColor) override { Add({false, Start, End}); }

private:
  void Add(const TShown& S) {
    if (S.Start == S.End)
      return;
    Shown.push_back(S);
    if (OnShown)
      OnShown(S);
  }
};

inline QString DocText(const TRichEdit& Edit, int Start, int End) {
  return Edit.Document()->toPlainText().mid(Start, End - Start);
}

} // namespace kktest
