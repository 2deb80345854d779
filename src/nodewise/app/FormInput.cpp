/*
 * Builds a small modal dialog with a label, a one-line edit and localised OK and Cancel buttons.
 * InputText runs it once, taking the caption and the label from the locale by group and number.
 */
#include "FormInput.h"

#include "AppLocale.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TInputForm::TInputForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("TInputForm"));
  Label = new QLabel(this);
  Label->setObjectName(QStringLiteral("LabelInput"));
  Edit = new QLineEdit(this);
  Edit->setObjectName(QStringLiteral("EditInput"));
  Edit->setMinimumWidth(280);
  // The buddy lets the label's mnemonic move the focus to the edit.
  Label->setBuddy(Edit);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok =
      buttons->addButton(Loc.GetString(u"Button"_s, u"1"_s), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("ButtonOk"));
  // OK is the default button, so Enter in the edit accepts the dialog.
  ok->setDefault(true);
  QPushButton* cancel =
      buttons->addButton(Loc.GetString(u"Button"_s, u"4"_s), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* box = new QVBoxLayout(this);
  box->addWidget(Label);
  box->addWidget(Edit);
  box->addWidget(buttons);
}

QString InputText(const QString& Group, int CaptionID, int LabelID, const QString& Initial,
                  QWidget* Parent) {
  TInputForm form(Parent);
  form.setWindowTitle(Loc.GetString(Group, QString::number(CaptionID))); // locale: dynamic key
  form.Label->setText(Loc.GetString(Group, QString::number(LabelID)));   // locale: dynamic key
  form.Edit->setText(Initial);
  // The initial text is selected, so typing replaces it.
  form.Edit->selectAll();
  // Cancel or closing the window returns Initial unchanged. Accepted text is trimmed, so "  plan "
  // gives "plan" and a field of blanks gives an empty string.
  if (form.exec() != QDialog::Accepted)
    return Initial;
  return form.Edit->text().trimmed();
}
