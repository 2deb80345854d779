#pragma once

// The map properties dialog: name, author, class, date and comments of a map.

#include "MapTypes.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;

class TFormMapProperty : public QDialog {
  Q_OBJECT
public:
  explicit TFormMapProperty(QWidget* Parent = nullptr);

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
