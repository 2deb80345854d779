#pragma once

// The reader of a localisation database ("locale.db" beside the map editor, "Talkhub.db" beside
// the voice server). The database has one table:
//
//   localize(LangID, CountryID, GroupID, ID, Description)   -- all TEXT, CountryID NULL for the
//                                                            -- language as a whole
//
// A text is addressed by a group (one window, dialog or topic) and an id within it, written
// group/id ("Map"/40). A lookup tries, in order, until one finds a row:
//   1. the asked language and country,   2. the asked language with CountryID NULL,
//   3. the locale's language and country, 4. the locale's language with CountryID NULL.
// When all four fail the result is "<lang>/<country>:<group>/<id>=#NOT_FOUND#", so that a missing
// text shows on screen together with its address. In a found text the two characters backslash
// and n stand for a line break and come back as "\n".
//
// Every value reaches SQLite as a bound parameter: a group, id or code holding quotes is looked up
// as it stands and never changes what a statement does. The database is opened read-only and
// never created: a missing or foreign file leaves the object without a database (every lookup
// gives the not-found form) and InitLocalize says why through DatabaseError().
//
// The object belongs to whoever shows texts (a window owns its TSQLocale); there is no
// process-wide instance. It is not thread-safe: use it from one thread.
//
// How window code asks for texts. A test reads every file under src/ and checks that each text
// asked for exists, with a non-empty text, in Italian and in English. It recognises these forms,
// where every Group and ID is a string literal ("…", u"…", u"…"_s or QStringLiteral("…")):
//
//   Loc.GetString(u"Map"_s, u"40"_s)          GetTitle(u"Map"_s, u"3"_s)
//   Loc.GetHint(u"Hint"_s, u"1"_s)            Loc.SetHintData(u"Editor"_s, u"5"_s)
//   Loc.SetHintInfo(u"ButtonNew"_s)           -> ("Hint", "ButtonNew"); "HintInfo" is optional
//   TLocKey{u"PopUp"_s, u"12"_s}             -> for tables of captions walked in a loop
//   ShowLocalizedMessage(icon, buttons, 2, 4, arg)
//                                             -> ("Title", "2") and ("Message", "4"): the title
//                                                and message ids are integer literals
//
// A call that the test cannot read (a group or id held in a variable) fails the test unless its
// line carries the comment "// locale: dynamic key" and the keys it may take are named in one of
// the forms above somewhere else (a TLocKey table, for instance). The one-argument forms
// (GetString(ID), GetTitle(ID), GetHint(ID), SetHintData(ID)) use the current group and are
// likewise unreadable: window code names the group.

#include <QString>
#include <QStringList>

#include <optional>

class QLocale;
struct sqlite3;
struct sqlite3_stmt;

// Language and country of a code such as "it-IT".
struct TLangCountry {
  QString Lang;
  QString Country;
  bool operator==(const TLangCountry&) const = default;
};

// The address of one text, for tables of captions.
struct TLocKey {
  QString Group;
  QString ID;
};

// A control's hint as a title line and the hint itself (either may be empty).
struct THintText {
  QString Title;
  QString Hint;
  bool operator==(const THintText&) const = default;
};

class TSQLocale {
public:
  TSQLocale();
  ~TSQLocale();
  TSQLocale(const TSQLocale&) = delete;
  TSQLocale& operator=(const TSQLocale&) = delete;

  // Closes any open database; takes the language code of the locale file (ReadLocaleFile) as the
  // current language and country, keeping the previous ones when the file gives none; copies them
  // into the locale; clears the current group; opens dbName. True when the database is usable.
  bool InitLocalize(const QString& dbName, const QString& LocaleFileName);
  // Closes any open database; the current language is characters 1-2 of LocaleCode (empty when
  // shorter), the current country characters 4-5 (empty when shorter than 5); clears the current
  // group; opens dbName. The locale's language and country are left as they are.
  bool InitLocalize2(const QString& dbName, const QString& LocaleCode);

  // Why the last InitLocalize or InitLocalize2 left no database; empty when one is open.
  QString DatabaseError() const { return FDatabaseError; }
  bool IsOpen() const { return sldb != nullptr; }

  // Set the locale (the fallback of steps 3 and 4) and the current value together.
  void SetLocaleLang(const QString& Lang);
  void SetLocaleCountry(const QString& Country);
  // Set only the current value.
  void SetLang(const QString& Lang) { FCurrLang = Lang; }
  void SetCountry(const QString& Country) { FCurrCountry = Country; }
  void SetGroup(const QString& Group) { FCurrGroup = Group; }

  QString LocLang() const { return FLocLang; }
  QString LocCountry() const { return FLocCountry; }
  QString CurrLang() const { return FCurrLang; }
  QString CurrCountry() const { return FCurrCountry; }
  QString CurrGroup() const { return FCurrGroup; }

  // The lookup with its four steps (see the top of this file).
  QString GetString(const QString& Lang, const QString& Country, const QString& Group,
                    const QString& ID) const;
  // In the current language, country and group.
  QString GetString(const QString& ID) const;
  // In the current language and country.
  QString GetString(const QString& Group, const QString& ID) const;
  QString GetString(const TLocKey& Key) const { return GetString(Key.Group, Key.ID); }

  // GetString with every "&" (menu accelerator) removed.
  QString GetTitle(const QString& ID) const;
  QString GetTitle(const QString& Group, const QString& ID) const;
  // GetTitle in lower case, its first character upper-cased when it is an ASCII letter.
  QString GetHint(const QString& ID) const;
  QString GetHint(const QString& Group, const QString& ID) const;

  // The hint pair of a control from one text: "[[title]]hint" gives both parts, any other text
  // (trimmed) is the hint alone. The window layer puts the pair on its control.
  THintText SetHintData(const QString& ID) const;
  THintText SetHintData(const QString& Group, const QString& ID) const;
  // The hint pair from groups "Hint" (the hint) and "HintInfo" (optional, the longer text): with
  // both, the "Hint" text becomes the title and the "HintInfo" text the hint; with "Hint" alone it
  // is the hint. Both in lower case.
  THintText SetHintInfo(const QString& ID) const;

  // Clears StrData, then one line ID + "=" + text for every distinct id of the group.
  void LoadLocalizedStrings(QStringList& StrData, const QString& Lang, const QString& Country,
                            const QString& Group) const;
  // Clears aList, then the text of every distinct id of the group whose trimmed text is not empty
  // (values only). Ids come in the order they were first stored in the database.
  void GetSectionValues(QStringList& aList, const QString& Lang, const QString& Country,
                        const QString& Group) const;

  // Whether the database holds any text in the language (any country).
  bool HasLanguage(const QString& Lang) const;

  // LocLang + "-" + LocCountry, and CurrLang + "-" + CurrCountry.
  QString GetLocaleCode() const { return FLocLang + u'-' + FLocCountry; }
  QString GetCurrentCode() const { return FCurrLang + u'-' + FCurrCountry; }

private:
  bool OpenDatabase(const QString& dbName);
  void CloseDatabase();
  // One query of the lookup; nothing when no row matches (a row with an empty text is found).
  std::optional<QString> Query(const QString& Lang, const QString& Country, const QString& Group,
                               const QString& ID) const;
  QStringList GroupIds(const QString& Group) const;

  sqlite3* sldb = nullptr;
  sqlite3_stmt* FStmtCountry = nullptr;   // with a country
  sqlite3_stmt* FStmtNoCountry = nullptr; // CountryID IS NULL
  sqlite3_stmt* FStmtGroupIds = nullptr;
  sqlite3_stmt* FStmtHasLang = nullptr;
  QString FDatabaseError;
  QString FLocLang, FLocCountry;
  QString FCurrLang, FCurrCountry;
  QString FCurrGroup;
};

// Characters 1-2 of the code as the language (empty when shorter) and characters 4-5 as the
// country (empty when shorter than 5); the separator is not checked.
TLangCountry SplitLocaleCode(const QString& code);

// The language code of the user interface from a locale file: root "localization", element
// "locale" whose text (and CDATA) is a code such as "it-IT" (blanks around it ignored). False when
// the file is missing, unreadable, not such a document or holds no code of at least two
// characters; Lang and Country are then left as they were.
bool ReadLocaleFile(const QString& path, QString& Lang, QString& Country);

// The language of the user interface: the first of the desktop's preferred languages (the
// process locale, LANGUAGE/LC_MESSAGES/LANG) for which the database holds texts, with its country;
// Italian ("it", "IT") when there is none.
TLangCountry ChooseUiLanguage(const TSQLocale& Loc, const QLocale& desktop);
TLangCountry ChooseUiLanguage(const TSQLocale& Loc);
