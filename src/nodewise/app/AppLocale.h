#pragma once

// The map editor's localised texts: one reader of locale.db for the whole program, opened by the
// splash in the language of the user interface.

#include "TSQLocale.h"

#include <QString>

using namespace Qt::StringLiterals;

// The texts of the user interface. Without an open database every lookup shows the text's
// address, so that a missing text is seen rather than hidden.
extern TSQLocale Loc;

// The language and country of the user interface ("it", "IT" unless the desktop asks for a
// language the database has).
extern QString LocaleLang;
extern QString LocaleCountry;

// Opens the database DbPath in the desktop's language (Italian when the database has no texts
// for it). False when the database cannot be read; Loc then answers with text addresses.
bool OpenAppLocale(const QString& DbPath);

// The locale.db shipped beside the program.
QString LocaleDatabasePath();

// Remembers the locale's current group and puts it back when it goes.
class TLocaleGroupKeeper {
public:
  TLocaleGroupKeeper() : FGroup(Loc.CurrGroup()) {}
  ~TLocaleGroupKeeper() { Loc.SetGroup(FGroup); }
  TLocaleGroupKeeper(const TLocaleGroupKeeper&) = delete;
  TLocaleGroupKeeper& operator=(const TLocaleGroupKeeper&) = delete;

private:
  QString FGroup;
};
