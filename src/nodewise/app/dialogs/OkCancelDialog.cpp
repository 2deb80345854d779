/*
 * Gives the small dialogs a vertical body layout, which the constructor sets on the dialog itself.
 * AddButtonRow then puts a button row under whatever the body already holds.
 */
#include "OkCancelDialog.h"

#include "TSQLocale.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TOkCancelDialog::TOkCancelDialog(const TSQLocale& Loc, const QString& ObjectName, QWidget* Parent)
    : QDialog(Parent), FLoc(Loc), FBody(new QVBoxLayout(this)) {
  setObjectName(ObjectName);
}

void TOkCancelDialog::AddButtonRow(const QString& OkName, bool DefaultOk, const QString& OkCaption,
                                   const QString& CancelCaption) {
  auto* buttons = new QDialogButtonBox(this);
  // An empty caption takes the program's own text for OK, and likewise for Cancel below.
  FOk = buttons->addButton(OkCaption.isEmpty() ? FLoc.GetString(u"Button"_s, u"1"_s) : OkCaption,
                           QDialogButtonBox::AcceptRole);
  FOk->setObjectName(OkName);
  FOk->setDefault(DefaultOk);
  QPushButton* cancel = buttons->addButton(
      CancelCaption.isEmpty() ? FLoc.GetString(u"Button"_s, u"4"_s) : CancelCaption,
      QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  // The roles decide the slots: OK accepts and Cancel rejects, as Escape does in a QDialog.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  FBody->addWidget(buttons);
}
