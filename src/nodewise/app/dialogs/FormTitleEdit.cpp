/*
 * Edits a title in a plain-text editor that fills the dialog body. SetText and Text convert
 * between the title's CR LF line breaks and the editor's LF ones. An event filter on the editor
 * turns Enter into OK, so that key never reaches the editor.
 */
#include "FormTitleEdit.h"

#include "TSQLocale.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormTitleEdit::TFormTitleEdit(const TSQLocale& Loc, QWidget* Parent)
    : TOkCancelDialog(Loc, QStringLiteral("TFormTitleEdit"), Parent) {
  setWindowTitle(Loc.GetString(u"TitleEdit"_s, u"1"_s));
  Editor = new QPlainTextEdit(this);
  Editor->setObjectName(QStringLiteral("Editor"));
  Editor->setTabChangesFocus(true);
  Editor->installEventFilter(this);
  QFont f = Editor->font();
  // The font is at least 12 points. A font sized in pixels reports -1 here, so it also ends at 12.
  f.setPointSize(std::max(f.pointSize(), 12));
  Editor->setFont(f);
  auto* hint = new QLabel(Loc.GetString(u"TitleEdit"_s, u"2"_s), this);
  hint->setWordWrap(true);
  Body()->addWidget(Editor, 1);
  Body()->addWidget(hint);
  // Enter is taken by the editor (it confirms there; Shift+Enter starts a new line).
  AddButtonRow(QStringLiteral("btnOk"), false);
  resize(420, 220);
  Editor->setFocus();
}

void TFormTitleEdit::SetText(const QString& Text) {
  QString text = Text;
  // Example: "a\r\nb" enters the editor as "a\nb", and Text turns it back into "a\r\nb".
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  Editor->setPlainText(text);
  // The text is selected so that the first keystroke replaces the old title.
  Editor->selectAll();
}

QString TFormTitleEdit::Text() const {
  QString text = Editor->toPlainText();
  text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return text;
}

bool TFormTitleEdit::eventFilter(QObject* Watched, QEvent* Event) {
  // Enter confirms, as everywhere on the map; Shift+Enter starts a new line.
  if (Watched == Editor && Event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(Event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        !(key->modifiers() & Qt::ShiftModifier)) {
      accept();
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}
