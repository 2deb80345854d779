#pragma once

// The program context of the map editor: what every window, the speech service, the tools and
// the tests of one program share, made once at start-up and handed to them by reference. It
// holds the user and the user's folders, the localised texts, the user's options, the picture
// library and the services every map of the program is given. Nothing of it is process-wide:
// two contexts in one process (two tests, say) do not see each other.
//
// Life of a context, in the order of start-up: made with the texts' database (the splash), then
// LogIn names the user and makes the user's folders (the login), then the main window is made
// with it and fills in the services that need a window (message boxes). It must outlive every
// window and map made with it.

#include "DocumentServices.h"
#include "ProgramFolders.h"
#include "TProgramImageLibrary.h"
#include "TSQLocale.h"
#include "UserParams.h"

#include <QMetaObject>
#include <QString>

class TProgramContext {
public:
  // Opens the texts of LocaleDb (empty: the locale.db beside the program) in the language of the
  // desktop, and takes the desktop's Documents folder.
  explicit TProgramContext(const QString& LocaleDb = {});
  ~TProgramContext();
  TProgramContext(const TProgramContext&) = delete;
  TProgramContext& operator=(const TProgramContext&) = delete;

  // Whether the texts' database could be read; without it every text shows its address.
  bool LocaleOpen() const { return FLocaleOpen; }

  // Logs Name in: the user's folders below Documents, named in the user interface's language
  // (made when missing), then the user's keyword list. False when a folder could not be made.
  bool LogIn(const QString& Name);
  // The folder of all users (Documents + its localised name).
  QString UsersFolder() const;

  // The user's options file, read into Options and written from it.
  QString OptionsFile() const;
  void LoadOptions();
  bool SaveOptions() const;

  // The services every map of the program is given (see DocumentServices.h). The user name,
  // image library, options, clipboard and the one copy buffer are filled here; the main window
  // adds the reports that show a message box.
  TDocumentServices& Services() { return FServices; }
  const TDocumentServices& Services() const { return FServices; }

  TUserFolders User;
  TSQLocale Loc;
  QString LocaleLang = QStringLiteral("it"); // language and country of the user interface
  QString LocaleCountry = QStringLiteral("IT");
  TUserParams Options = DefaultUserParams;
  TProgramImageLibrary Images;

private:
  bool FLocaleOpen = false;
  TDocumentServices FServices;
  QMetaObject::Connection FFontsChanged;
};
