/*
 * Asks for the size of a new table with two spin boxes, one for rows and one for columns. Rows and
 * Columns read them back once the dialog has closed with OK.
 */
#include "FormTabSize.h"

#include "TSQLocale.h"
#include "TTable.h"

#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormTabSize::TFormTabSize(const TSQLocale& Loc, QWidget* Parent)
    : TOkCancelDialog(Loc, QStringLiteral("TTabSizeForm"), Parent) {
  setWindowTitle(Loc.GetString(u"Title"_s, u"26"_s));
  NumRows = new QSpinBox(this);
  NumRows->setObjectName(QStringLiteral("NumRows"));
  NumCols = new QSpinBox(this);
  NumCols->setObjectName(QStringLiteral("NumCols"));
  // Both boxes share the range 1 to TTable::MaxLines and start at 3, so the caller never gets a
  // value outside that range.
  for (QSpinBox* s : {NumRows, NumCols}) {
    s->setRange(1, TTable::MaxLines);
    s->setValue(3);
  }
  auto* form = new QFormLayout;
  form->addRow(Loc.GetString(u"Map"_s, u"72"_s), NumRows);
  form->addRow(Loc.GetString(u"Map"_s, u"73"_s), NumCols);
  Body()->addLayout(form);
  AddButtonRow(QStringLiteral("ButtonOk"));
}

int TFormTabSize::Rows() const {
  return NumRows->value();
}

int TFormTabSize::Columns() const {
  return NumCols->value();
}
