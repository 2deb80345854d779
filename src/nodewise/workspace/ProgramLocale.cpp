#include "ProgramLocale.h"

#include "ProgramFolders.h"

QString LocaleDatabasePath() {
  return ProgramDir() + QStringLiteral("/locale.db");
}

TLangCountry OpenProgramLocale(TSQLocale& Loc, const QString& DbPath, bool* Open) {
  const bool open = Loc.InitLocalize2(DbPath, QStringLiteral("it-IT"));
  const TLangCountry ui = ChooseUiLanguage(Loc);
  // Texts missing in the chosen language fall back to Italian, the language every text has.
  Loc.SetLocaleLang(QStringLiteral("it"));
  Loc.SetLocaleCountry(QStringLiteral("IT"));
  Loc.SetLang(ui.Lang);
  Loc.SetCountry(ui.Country);
  if (Open)
    *Open = open;
  return ui;
}
