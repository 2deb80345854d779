/*
 * Builds the one context that the program's windows and maps share. The constructor opens the
 * localised texts, takes the interface language and the Documents folder, and fills the services
 * that every map receives. LogIn then sets up the user's folders and loads that user's keyword
 * list. The options calls read and write Options in the folder that LogIn set.
 */
#include "TProgramContext.h"

#include "MapPaint.h"
#include "OptionsFile.h"
#include "ProgramLocale.h"
#include "TSituation.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

TProgramContext::TProgramContext(const QString& LocaleDb) {
  const TLangCountry ui =
      OpenProgramLocale(Loc, LocaleDb.isEmpty() ? LocaleDatabasePath() : LocaleDb, &FLocaleOpen);
  LocaleLang = ui.Lang;
  LocaleCountry = ui.Country;
  User.DocumentsDir = FindDocumentsDir();

  // Read when a map asks, so that a map made after the login gets the user who logged in.
  FServices.UserName = [this] { return User.UserName; };
  // Built once here, so every map gets functions over the same archive and keyword lists.
  FServices.ImageLibrary = Images.DocumentLibrary();
  FServices.Options = &Options;
  FServices.ClipboardContent = []() -> const QMimeData* {
    return QGuiApplication::clipboard()->mimeData();
  };
  // One buffer for every map, so that content copied in one tab pastes into another.
  FServices.CopyBuffer = std::make_shared<TSituation>(nullptr);
  // Skipped when no QGuiApplication exists; otherwise cached title font measures are dropped
  // whenever the font database changes.
  if (qGuiApp)
    FFontsChanged = QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp,
                                     [] { ForgetTitleFontMeasures(); });
}

TProgramContext::~TProgramContext() {
  // The connection's context object is qGuiApp, not this context, so it is cut here by hand.
  QObject::disconnect(FFontsChanged);
}

QString TProgramContext::UsersFolder() const {
  return QDir::cleanPath(User.DocumentsDir + QLatin1Char('/') + Loc.GetString(u"Dir"_s, u"2"_s));
}

bool TProgramContext::LogIn(const QString& Name) {
  const bool made = User.SetUp(UsersFolder(), Name, Loc.GetString(u"Dir"_s, u"7"_s),
                               Loc.GetString(u"Dir"_s, u"3"_s), Loc.GetString(u"Dir"_s, u"6"_s));
  // Runs even when SetUp fails; an empty UserSettingsDir makes it do nothing.
  Images.LoadUserKeyList(User.UserSettingsDir);
  return made;
}

QString TProgramContext::OptionsFile() const {
  // Depends on User.UserDir, which LogIn fills.
  return OptionsFileName(User.UserDir);
}

void TProgramContext::LoadOptions() {
  LoadUserParams(Options, OptionsFile());
}

bool TProgramContext::SaveOptions() const {
  return SaveUserParams(Options, OptionsFile());
}
