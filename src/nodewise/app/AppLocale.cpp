#include "AppLocale.h"

#include "AppCommon.h"

TSQLocale Loc;
QString LocaleLang = QStringLiteral("it");
QString LocaleCountry = QStringLiteral("IT");

QString LocaleDatabasePath() {
  return ProgramDir() + QStringLiteral("/locale.db");
}

bool OpenAppLocale(const QString& DbPath) {
  const bool open = Loc.InitLocalize2(DbPath, QStringLiteral("it-IT"));
  const TLangCountry ui = ChooseUiLanguage(Loc);
  LocaleLang = ui.Lang;
  LocaleCountry = ui.Country;
  // Texts missing in the chosen language fall back to Italian, the language every text has.
  Loc.SetLocaleLang(QStringLiteral("it"));
  Loc.SetLocaleCountry(QStringLiteral("IT"));
  Loc.SetLang(LocaleLang);
  Loc.SetCountry(LocaleCountry);
  return open;
}
