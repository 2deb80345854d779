/*
 * Edits a title in a plain-text box. SetText loads it with CRLF breaks turned into LF and selects
 * it all. Text returns the edited text with every LF turned back into CRLF. An event filter on the
 * editor makes a plain Enter accept the dialog.
 */
#include "FormTitleEdit.h"

#include "AppLocale.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormTitleEdit::TFormTitleEdit(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("TFormTitleEdit"));
  setWindowTitle(Loc.GetString(u"TitleEdit"_s, u"1"_s));
  Editor = new QPlainTextEdit(this);
  Editor->setObjectName(QStringLiteral("Editor"));
  // Tab moves the focus on instead of putting a tab character into the title.
  Editor->setTabChangesFocus(true);
  // The dialog sees the editor's key presses before the editor does, so eventFilter can take Enter
  // before it becomes a line break.
  Editor->installEventFilter(this);
  QFont f = Editor->font();
  // The font is raised to at least 12 points; a larger default size is kept.
  f.setPointSize(std::max(f.pointSize(), 12));
  Editor->setFont(f);
  auto* hint = new QLabel(Loc.GetString(u"TitleEdit"_s, u"2"_s), this);
  hint->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok =
      buttons->addButton(Loc.GetString(u"Button"_s, u"1"_s), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("btnOk"));
  QPushButton* cancel =
      buttons->addButton(Loc.GetString(u"Button"_s, u"4"_s), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* box = new QVBoxLayout(this);
  box->addWidget(Editor, 1);
  box->addWidget(hint);
  box->addWidget(buttons);
  resize(420, 220);
  Editor->setFocus();
}

void TFormTitleEdit::SetText(const QString& Text) {
  QString text = Text;
  // Only CRLF pairs are collapsed, so a lone CR stays in the text as it is.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  Editor->setPlainText(text);
  Editor->selectAll();
}

QString TFormTitleEdit::Text() const {
  QString text = Editor->toPlainText();
  // Each LF becomes CRLF, so a title with CRLF breaks comes back from SetText and Text unchanged.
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
      // Returning true swallows the key, so no line break reaches the editor; Shift+Enter falls
      // through and is inserted as usual.
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}
