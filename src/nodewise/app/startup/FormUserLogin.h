#pragma once

// The login window: the user picks a name from the user folders or types a new one.

#include "OkCancelDialog.h"

class QComboBox;
class QLabel;
class TProgramContext;
class TSQLocale;

class TFormUserLogin : public TOkCancelDialog {
  Q_OBJECT
public:
  // A user who logs in is logged into Context (TProgramContext::LogIn).
  explicit TFormUserLogin(TProgramContext& Context, QWidget* Parent = nullptr);

  // The folder of all users (created when missing).
  QString BaseDir;
  // The user chosen, as typed.
  QString UserText() const;

  // A name that can be a folder of BaseDir and nothing else: not empty, no separators, not a
  // name of the folder system itself.
  static bool IsValidUserName(const QString& Name);

  // Logs in the name typed; a name that cannot be a user's stays, with a message, and the
  // window stays open.
  void accept() override;

private:
  TProgramContext& FContext;

  QLabel* LabelNome;
  QComboBox* ComboUtenti;
};
