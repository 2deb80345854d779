/*
 * Builds the login dialog on top of TOkCancelDialog: a label, an editable combo box filled by
 * ListUserNames from the context's users folder, and a login button row. Accepting the dialog, by
 * the button or by Enter in the name field, runs accept(). It checks the trimmed name, asks the
 * context to log the user in, and only then lets the base class close the dialog. Any failed step
 * shows a message and leaves the window open.
 */
#include "FormUserLogin.h"

#include "AppIcons.h"
#include "MsgUnit.h"
#include "TProgramContext.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormUserLogin::TFormUserLogin(TProgramContext& Context, QWidget* Parent)
    : TOkCancelDialog(Context.Loc, QStringLiteral("TFormUserLogin"), Parent), FContext(Context) {
  setWindowTitle(FLoc.GetString(u"Map"_s, u"1"_s));
  setWindowIcon(ApplicationIcon());

  BaseDir = FContext.UsersFolder();
  // mkpath creates the folder with any missing parents and does nothing when it already exists, so
  // opening the window a second time is harmless.
  QDir().mkpath(BaseDir);

  LabelNome = new QLabel(FLoc.GetString(u"Map"_s, u"44"_s), this);
  LabelNome->setObjectName(QStringLiteral("LabelNome"));
  ComboUtenti = new QComboBox(this);
  ComboUtenti->setObjectName(QStringLiteral("ComboUtenti"));
  ComboUtenti->setEditable(true);
  // NoInsert keeps a typed name out of the list, so the list shows only the names that were found.
  ComboUtenti->setInsertPolicy(QComboBox::NoInsert);
  ComboUtenti->setMinimumWidth(240);
  ComboUtenti->addItems(ListUserNames(BaseDir));
  // Index -1 with an empty edit text starts the field blank even when user names were found, so no
  // existing user is picked for the person logging in.
  ComboUtenti->setCurrentIndex(-1);
  ComboUtenti->setEditText(QString());
  // With a buddy, a shortcut written in the label's text moves the focus to the combo box.
  LabelNome->setBuddy(ComboUtenti);

  // Enter in the name field logs in, as the OK button does.
  connect(ComboUtenti->lineEdit(), &QLineEdit::returnPressed, this, &TFormUserLogin::accept);

  auto* icon = new QLabel(this);
  icon->setPixmap(ApplicationIcon().pixmap(QSize(64, 64)));
  auto* fields = new QVBoxLayout;
  fields->addWidget(LabelNome);
  fields->addWidget(ComboUtenti);
  fields->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addSpacing(8);
  top->addLayout(fields, 1);
  Body()->addLayout(top);
  AddButtonRow(QStringLiteral("btnLogin"), true, FLoc.GetString(u"Button"_s, u"5"_s));
  ComboUtenti->setFocus();
}

// Trimmed, so a name typed with spaces around it logs in as the bare name, and a name of spaces
// only counts as empty.
QString TFormUserLogin::UserText() const {
  return ComboUtenti->currentText().trimmed();
}

// Example: "anna" passes; "a/b", "a\b" and ".." fail; a name holding a tab (code 9, below 0x20)
// fails.
bool TFormUserLogin::IsValidUserName(const QString& Name) {
  if (Name.isEmpty() || Name == QLatin1String(".") || Name == QLatin1String(".."))
    return false;
  for (const QChar c : Name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
      return false;
  return true;
}

// The checks run in order: empty, then unusable as a folder name, then LogIn. Only when all three
// pass does the base accept close the dialog with the accepted result.
void TFormUserLogin::accept() {
  const QString name = UserText();
  if (name.isEmpty()) {
    ShowMessage(FLoc, miExclamation, mbOk, msg::TypeUserName, QString(), this);
    return;
  }
  // The name becomes a folder: it must not lead out of the folder of all users.
  if (!IsValidUserName(name)) {
    ShowMessage(FLoc, miExclamation, mbOk, msg::BadUserName, name, this);
    return;
  }
  // On failure the message shows FContext.User.UserDir as it stands after the failed LogIn.
  if (!FContext.LogIn(name)) {
    ShowMessage(FLoc, miError, mbOk, msg::CannotMakeUserFolder, FContext.User.UserDir, this);
    return;
  }
  TOkCancelDialog::accept();
}
