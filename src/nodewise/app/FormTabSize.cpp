/*
 * Asks for the size of a new table with two spin boxes; once the dialog is accepted, the caller
 * reads Rows and Columns, which return the boxes' current values.
 */
#include "FormTabSize.h"

#include "AppLocale.h"
#include "TTable.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TFormTabSize::TFormTabSize(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("TTabSizeForm"));
  setWindowTitle(Loc.GetString(u"Title"_s, u"26"_s));
  NumRows = new QSpinBox(this);
  NumRows->setObjectName(QStringLiteral("NumRows"));
  NumCols = new QSpinBox(this);
  NumCols->setObjectName(QStringLiteral("NumCols"));
  // Both boxes accept 1 to TTable::MaxLines, so Rows and Columns never return zero or a negative
  // count. Each starts at 3, so accepting at once gives a 3 by 3 table.
  for (QSpinBox* s : {NumRows, NumCols}) {
    s->setRange(1, TTable::MaxLines);
    s->setValue(3);
  }
  auto* form = new QFormLayout;
  form->addRow(Loc.GetString(u"Map"_s, u"72"_s), NumRows);
  form->addRow(Loc.GetString(u"Map"_s, u"73"_s), NumCols);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok =
      buttons->addButton(Loc.GetString(u"Button"_s, u"1"_s), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("ButtonOk"));
  // OK is the default button, so Enter accepts the dialog.
  ok->setDefault(true);
  QPushButton* cancel =
      buttons->addButton(Loc.GetString(u"Button"_s, u"4"_s), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* box = new QVBoxLayout(this);
  box->addLayout(form);
  box->addWidget(buttons);
}

int TFormTabSize::Rows() const {
  return NumRows->value();
}

int TFormTabSize::Columns() const {
  return NumCols->value();
}
