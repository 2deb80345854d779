#pragma once

// The title of a node or relation as plain text. It stands in for the rich-text editor window
// until that is part of the program: a title edited here takes the element's title style.

#include "OkCancelDialog.h"

class QPlainTextEdit;

class TFormTitleEdit : public TOkCancelDialog {
  Q_OBJECT
public:
  explicit TFormTitleEdit(const TSQLocale& Loc, QWidget* Parent = nullptr);

  void SetText(const QString& Text);
  // Lines joined with CR LF, as titles hold them.
  QString Text() const;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  QPlainTextEdit* Editor;
};
