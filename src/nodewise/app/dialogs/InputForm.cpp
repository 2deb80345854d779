/*
 * Builds a one-line input dialog, a label over a field, and InputText, which fills the dialog,
 * runs it and reads the answer for a caller.
 */
#include "InputForm.h"

#include "TSQLocale.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TInputForm::TInputForm(const TSQLocale& Loc, QWidget* Parent)
    : TOkCancelDialog(Loc, QStringLiteral("TInputForm"), Parent) {
  Label = new QLabel(this);
  Label->setObjectName(QStringLiteral("LabelInput"));
  Edit = new QLineEdit(this);
  Edit->setObjectName(QStringLiteral("EditInput"));
  Edit->setMinimumWidth(280);
  // The label's mnemonic moves focus into the field.
  Label->setBuddy(Edit);
  Body()->addWidget(Label);
  Body()->addWidget(Edit);
  AddButtonRow(QStringLiteral("ButtonOk"));
}

QString InputText(const TSQLocale& Loc, const QString& Group, int CaptionID, int LabelID,
                  const QString& Initial, QWidget* Parent) {
  TInputForm form(Loc, Parent);
  form.setWindowTitle(Loc.GetString(Group, QString::number(CaptionID))); // locale: dynamic key
  form.Label->setText(Loc.GetString(Group, QString::number(LabelID)));   // locale: dynamic key
  form.Edit->setText(Initial);
  form.Edit->selectAll();
  // Cancel gives back Initial untouched, while OK gives the trimmed text, so "  Box " becomes
  // "Box". A caller cannot tell Cancel from OK on unchanged text.
  if (form.exec() != QDialog::Accepted)
    return Initial;
  return form.Edit->text().trimmed();
}
