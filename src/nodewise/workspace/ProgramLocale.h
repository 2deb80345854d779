#pragma once

// The map editor's localised texts: the locale.db beside the program, opened by the splash in
// the language of the user interface into the program context's reader (TProgramContext.h).

#include "TSQLocale.h"

#include <QString>

using namespace Qt::StringLiterals;

// Opens the database DbPath into Loc in the desktop's language (Italian when the database has
// no texts for it) and answers that language and country. Open tells whether the database
// could be read; Loc then answers with text addresses, so that a missing text is seen.
TLangCountry OpenProgramLocale(TSQLocale& Loc, const QString& DbPath, bool* Open = nullptr);

// The locale.db shipped beside the program.
QString LocaleDatabasePath();

// Remembers the locale's current group and puts it back when it goes.
class TLocaleGroupKeeper {
public:
  explicit TLocaleGroupKeeper(TSQLocale& Loc) : FLoc(Loc), FGroup(Loc.CurrGroup()) {}
  ~TLocaleGroupKeeper() { FLoc.SetGroup(FGroup); }
  TLocaleGroupKeeper(const TLocaleGroupKeeper&) = delete;
  TLocaleGroupKeeper& operator=(const TLocaleGroupKeeper&) = delete;

private:
  TSQLocale& FLoc;
  QString FGroup;
};
