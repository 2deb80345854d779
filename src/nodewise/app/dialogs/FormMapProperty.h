#pragma once

// The map properties dialog: name, author, class, date and comments of a map.

#include "MapTypes.h"

#include "OkCancelDialog.h"

class QLineEdit;
class QPlainTextEdit;

class TFormMapProperty : public TOkCancelDialog {
  Q_OBJECT
public:
  explicit TFormMapProperty(const TSQLocale& Loc, QWidget* Parent = nullptr);

  void SetProperties(const TMapProperties& Props);
  // The dialog's values over Base (fields the dialog does not show stay as in Base).
  TMapProperties Properties(const TMapProperties& Base) const;

private:
  QLineEdit* txtMapName;
  QLineEdit* txtAuthor;
  QLineEdit* txtClass;
  QLineEdit* txtDate;
  QPlainTextEdit* memComments;
};
