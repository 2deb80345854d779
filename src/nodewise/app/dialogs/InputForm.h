#pragma once

// The one-line input window of the map editor.

#include "OkCancelDialog.h"

class QLabel;
class QLineEdit;

class TInputForm : public TOkCancelDialog {
  Q_OBJECT
public:
  explicit TInputForm(const TSQLocale& Loc, QWidget* Parent = nullptr);
  QLabel* Label;
  QLineEdit* Edit;
};

// Asks for one line: caption Group/CaptionID, label Group/LabelID, Initial in the field. Enter
// is OK, Escape Cancel. Returns the trimmed text on OK, else Initial.
QString InputText(const TSQLocale& Loc, const QString& Group, int CaptionID, int LabelID,
                  const QString& Initial, QWidget* Parent = nullptr);
