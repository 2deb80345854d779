#pragma once

// The size of a new table: rows and columns, 1 to 20 each.

#include "OkCancelDialog.h"

class QSpinBox;

class TFormTabSize : public TOkCancelDialog {
  Q_OBJECT
public:
  explicit TFormTabSize(const TSQLocale& Loc, QWidget* Parent = nullptr);
  int Rows() const;
  int Columns() const;

private:
  QSpinBox* NumRows;
  QSpinBox* NumCols;
};
