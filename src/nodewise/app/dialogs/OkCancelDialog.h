#pragma once

// The base of the editor's small dialogs: a column of content over one row of two buttons, the
// confirming one (Enter) and Cancel (Escape), captioned from the texts of the program. A dialog
// adds its content to Body() in its constructor and then calls AddButtonRow once.

#include <QDialog>

class QPushButton;
class QVBoxLayout;
class TSQLocale;

class TOkCancelDialog : public QDialog {
  Q_OBJECT
public:
  TOkCancelDialog(const TSQLocale& Loc, const QString& ObjectName, QWidget* Parent);

protected:
  QVBoxLayout* Body() const { return FBody; }
  // The row of buttons under the content. OkName names the confirming button (tests and the
  // style sheet find it by name); OkCaption empty: the program's "OK"; CancelCaption empty: its
  // "Cancel". DefaultOk: Enter confirms from every field.
  void AddButtonRow(const QString& OkName, bool DefaultOk = true, const QString& OkCaption = {},
                    const QString& CancelCaption = {});
  QPushButton* OkButton() const { return FOk; }

  const TSQLocale& FLoc;

private:
  QVBoxLayout* FBody = nullptr;
  QPushButton* FOk = nullptr;
};
