#pragma once

// The size of a new table: rows and columns, 1 to 20 each.

#include <QDialog>

class QSpinBox;

class TFormTabSize : public QDialog {
  Q_OBJECT
public:
  explicit TFormTabSize(QWidget* Parent = nullptr);
  int Rows() const;
  int Columns() const;

private:
  QSpinBox* NumRows;
  QSpinBox* NumCols;
};
