/*
 * Edits a map's name, author, class, date and comments. SetProperties fills the five fields from a
 * TMapProperties. Properties copies them back over a given base record, so any field the dialog
 * does not show keeps the base's value.
 */
#include "FormMapProperty.h"

#include "TSQLocale.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormMapProperty::TFormMapProperty(const TSQLocale& Loc, QWidget* Parent)
    : TOkCancelDialog(Loc, QStringLiteral("TFormMapProperty"), Parent) {
  setWindowTitle(Loc.GetString(u"Map Properties"_s, u"1"_s));
  auto* form = new QFormLayout;
  txtMapName = new QLineEdit(this);
  txtMapName->setObjectName(QStringLiteral("txtMapName"));
  txtAuthor = new QLineEdit(this);
  txtAuthor->setObjectName(QStringLiteral("txtAuthor"));
  txtClass = new QLineEdit(this);
  txtClass->setObjectName(QStringLiteral("txtClass"));
  txtDate = new QLineEdit(this);
  txtDate->setObjectName(QStringLiteral("txtDate"));
  memComments = new QPlainTextEdit(this);
  memComments->setObjectName(QStringLiteral("memComments"));
  // Tab leaves the comments box instead of inserting a tab, so the keyboard can move through the
  // whole form.
  memComments->setTabChangesFocus(true);
  form->addRow(Loc.GetString(u"Map Properties"_s, u"2"_s), txtMapName);
  form->addRow(Loc.GetString(u"Map Properties"_s, u"3"_s), txtAuthor);
  form->addRow(Loc.GetString(u"Map Properties"_s, u"4"_s), txtClass);
  form->addRow(Loc.GetString(u"Map Properties"_s, u"5"_s), txtDate);
  form->addRow(Loc.GetString(u"Map Properties"_s, u"6"_s), memComments);

  Body()->addLayout(form);
  AddButtonRow(QStringLiteral("btnOk"));
  resize(460, 360);
}

void TFormMapProperty::SetProperties(const TMapProperties& Props) {
  txtMapName->setText(Props.MapName);
  txtAuthor->setText(Props.Author);
  txtClass->setText(Props.ClassName);
  txtDate->setText(Props.Date);
  // The comments list is shown one entry per line.
  memComments->setPlainText(Props.Comments.join(QLatin1Char('\n')));
}

TMapProperties TFormMapProperty::Properties(const TMapProperties& Base) const {
  TMapProperties p = Base;
  p.MapName = txtMapName->text();
  p.Author = txtAuthor->text();
  p.ClassName = txtClass->text();
  p.Date = txtDate->text();
  const QString comments = memComments->toPlainText();
  // An empty box gives an empty list rather than one empty line. Otherwise each line, blank ones
  // included, becomes an entry, so "a", "", "b" comes back as three entries.
  p.Comments = comments.isEmpty() ? QStringList() : comments.split(QLatin1Char('\n'));
  return p;
}
