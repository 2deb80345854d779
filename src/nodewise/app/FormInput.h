#pragma once

// The one-line input window of the map editor.

#include <QDialog>

class QLabel;
class QLineEdit;

class TInputForm : public QDialog {
  Q_OBJECT
public:
  explicit TInputForm(QWidget* Parent = nullptr);
  QLabel* Label;
  QLineEdit* Edit;
};

// Asks for one line: caption Group/CaptionID, label Group/LabelID, Initial in the field. Enter
// is OK, Escape Cancel. Returns the trimmed text on OK, else Initial.
QString InputText(const QString& Group, int CaptionID, int LabelID, const QString& Initial,
                  QWidget* Parent = nullptr);
