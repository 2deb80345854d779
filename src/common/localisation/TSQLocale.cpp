/*
 * Looks up localised texts in a read-only SQLite table keyed by language, country, group and id.
 * InitLocalize or InitLocalize2 must run first: each closes any earlier database, sets the current
 * language and country, and opens the database, preparing the four statements that every later
 * query reuses. GetString tries the asked language and country and then the fallback pair FLocLang
 * and FLocCountry, and the title, hint and list helpers all build on it. The free functions read a
 * locale code from an XML file or pick an interface language from the desktop's preferences.
 */
#include "TSQLocale.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QXmlStreamReader>

#include <sqlite3.h>

namespace {

const QString NotFound = QStringLiteral("#NOT_FOUND#");

// A locale file is a few lines; anything much bigger is not one.
constexpr qint64 MaxLocaleFileSize = 64 * 1024;

// SQLITE_TRANSIENT makes SQLite copy the text, since utf8 is destroyed when the function returns.
void Bind(sqlite3_stmt* stmt, int index, const QString& value) {
  const QByteArray utf8 = value.toUtf8();
  sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// The length is read after sqlite3_column_text, so it counts the bytes of the UTF-8 text that call
// returned.
QString ColumnText(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
}

// Clears bindings and rewinds, so that a statement holds no copy of the last values between
// lookups and is ready for the next.
struct TStmtReset {
  sqlite3_stmt* Stmt;
  ~TStmtReset() {
    sqlite3_reset(Stmt);
    sqlite3_clear_bindings(Stmt);
  }
};

} // namespace

TSQLocale::TSQLocale() = default;

TSQLocale::~TSQLocale() {
  CloseDatabase();
}

bool TSQLocale::InitLocalize(const QString& dbName, const QString& LocaleFileName) {
  CloseDatabase();
  // The locale file sets both the current and the fallback pair. ReadLocaleFile assigns nothing
  // when it fails, so the earlier values then stay.
  ReadLocaleFile(LocaleFileName, FCurrLang, FCurrCountry);
  FLocLang = FCurrLang;
  FLocCountry = FCurrCountry;
  FCurrGroup.clear();
  return OpenDatabase(dbName);
}

// Only the current pair is set; the fallback pair keeps whatever was set before.
bool TSQLocale::InitLocalize2(const QString& dbName, const QString& LocaleCode) {
  CloseDatabase();
  const TLangCountry code = SplitLocaleCode(LocaleCode);
  FCurrLang = code.Lang;
  FCurrCountry = code.Country;
  FCurrGroup.clear();
  return OpenDatabase(dbName);
}

bool TSQLocale::OpenDatabase(const QString& dbName) {
  FDatabaseError.clear();
  // Read-only and without SQLITE_OPEN_CREATE: a missing file must not turn into an empty
  // database beside the program.
  if (!QFileInfo(dbName).isFile()) {
    FDatabaseError = QStringLiteral("The text database %1 is missing.").arg(dbName);
    return false;
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(QFile::encodeName(dbName).constData(), &db,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    FDatabaseError =
        QStringLiteral("The text database %1 cannot be opened: %2")
            .arg(dbName, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    // sqlite3_open_v2 may hand back a connection even when it fails; closing it here releases that
    // connection, and closing a null pointer does nothing.
    sqlite3_close(db);
    return false;
  }
  sldb = db;
  // Preparing reads the schema, so a file that is no database or lacks the table fails here, once,
  // instead of at every lookup.
  const struct {
    sqlite3_stmt** Stmt;
    const char* Sql;
  } statements[] = {
      {&FStmtCountry, "SELECT Description FROM localize WHERE LangID = ?1 AND CountryID = ?2 "
                      "AND GroupID = ?3 AND ID = ?4 LIMIT 1"},
      {&FStmtNoCountry, "SELECT Description FROM localize WHERE LangID = ?1 AND CountryID IS NULL "
                        "AND GroupID = ?2 AND ID = ?3 LIMIT 1"},
      // In the order the ids were first stored, so that lists come out as their sources list them.
      {&FStmtGroupIds,
       "SELECT ID FROM localize WHERE GroupID = ?1 GROUP BY ID ORDER BY MIN(rowid)"},
      {&FStmtHasLang, "SELECT 1 FROM localize WHERE LangID = ?1 LIMIT 1"},
  };
  for (const auto& s : statements) {
    if (sqlite3_prepare_v2(sldb, s.Sql, -1, s.Stmt, nullptr) != SQLITE_OK) {
      FDatabaseError = QStringLiteral("The file %1 is not a text database: %2")
                           .arg(dbName, QString::fromUtf8(sqlite3_errmsg(sldb)));
      CloseDatabase();
      return false;
    }
  }
  return true;
}

void TSQLocale::CloseDatabase() {
  // sqlite3_finalize and sqlite3_close do nothing with null, so CloseDatabase can run on an object
  // that was never opened or was only half opened.
  for (sqlite3_stmt** stmt : {&FStmtCountry, &FStmtNoCountry, &FStmtGroupIds, &FStmtHasLang}) {
    sqlite3_finalize(*stmt);
    *stmt = nullptr;
  }
  sqlite3_close(sldb);
  sldb = nullptr;
}

// Sets the current and the fallback language together, so later GetString calls try only this
// language.
void TSQLocale::SetLocaleLang(const QString& Lang) {
  FLocLang = Lang;
  FCurrLang = Lang;
}

void TSQLocale::SetLocaleCountry(const QString& Country) {
  FLocCountry = Country;
  FCurrCountry = Country;
}

std::optional<QString> TSQLocale::Query(const QString& Lang, const QString& Country,
                                        const QString& Group, const QString& ID) const {
  // Without a country, the statement that matches CountryID IS NULL is used; it has one parameter
  // fewer, and i numbers ?1, ?2 and so on in binding order.
  sqlite3_stmt* stmt = Country.isEmpty() ? FStmtNoCountry : FStmtCountry;
  // The reset runs when the function returns, after the column text has been copied into a
  // QString.
  TStmtReset reset{stmt};
  int i = 1;
  Bind(stmt, i++, Lang);
  if (!Country.isEmpty())
    Bind(stmt, i++, Country);
  Bind(stmt, i++, Group);
  Bind(stmt, i++, ID);
  if (sqlite3_step(stmt) != SQLITE_ROW)
    return std::nullopt;
  QString text = ColumnText(stmt, 0);
  // A stored backslash followed by 'n' becomes a line break.
  text.replace(QLatin1String("\\n"), QLatin1String("\n"));
  return text;
}

QString TSQLocale::GetString(const QString& Lang, const QString& Country, const QString& Group,
                             const QString& ID) const {
  if (sldb) {
    // The four steps; a step that would repeat an earlier query is skipped, as it cannot find
    // anything the earlier one did not.
    const TLangCountry steps[] = {
        {Lang, Country}, {Lang, {}}, {FLocLang, FLocCountry}, {FLocLang, {}}};
    // For Lang "de", Country "DE" and a fallback of "it"/"IT", the queries are de/DE, de with no
    // country, it/IT, and it with no country. For "it" with no country and the same fallback, only
    // "it" with no country and then it/IT are queried.
    for (int s = 0; s < 4; ++s) {
      bool repeated = false;
      for (int e = 0; e < s && !repeated; ++e)
        repeated = steps[e] == steps[s];
      if (repeated)
        continue;
      if (std::optional<QString> text = Query(steps[s].Lang, steps[s].Country, Group, ID))
        return *std::move(text);
    }
  }
  // For example "de/DE:Menu/Open=#NOT_FOUND#"; this is also the result when no database is open.
  return Lang + u'/' + Country + u':' + Group + u'/' + ID + u'=' + NotFound;
}

QString TSQLocale::GetString(const QString& ID) const {
  return GetString(FCurrLang, FCurrCountry, FCurrGroup, ID);
}

QString TSQLocale::GetString(const QString& Group, const QString& ID) const {
  return GetString(FCurrLang, FCurrCountry, Group, ID);
}

namespace {

QString WithoutAccelerators(QString text) {
  return text.remove(u'&');
}

// "&Open File" comes in as "Open File" from GetTitle and becomes "Open file"; the first letter is
// raised only when it is an ASCII letter.
QString AsHint(const QString& title) {
  QString hint = title.toLower();
  if (!hint.isEmpty() && hint[0] >= u'a' && hint[0] <= u'z')
    hint[0] = hint[0].toUpper();
  return hint;
}

// "[[Open]]Opens a map" splits into "Open" and "Opens a map". Text without a closing "]]" becomes
// the second part whole, with an empty first part.
THintText SplitHintData(const QString& stored) {
  const QString text = stored.trimmed();
  if (text.startsWith(QLatin1String("[["))) {
    const qsizetype end = text.indexOf(QLatin1String("]]"), 2);
    if (end >= 2)
      return {text.mid(2, end - 2), text.mid(end + 2)};
  }
  return {QString(), text};
}

} // namespace

QString TSQLocale::GetTitle(const QString& ID) const {
  return WithoutAccelerators(GetString(ID));
}

QString TSQLocale::GetTitle(const QString& Group, const QString& ID) const {
  return WithoutAccelerators(GetString(Group, ID));
}

QString TSQLocale::GetHint(const QString& ID) const {
  return AsHint(GetTitle(ID));
}

QString TSQLocale::GetHint(const QString& Group, const QString& ID) const {
  return AsHint(GetTitle(Group, ID));
}

THintText TSQLocale::SetHintData(const QString& ID) const {
  return SplitHintData(GetString(ID));
}

THintText TSQLocale::SetHintData(const QString& Group, const QString& ID) const {
  return SplitHintData(GetString(Group, ID));
}

// With a Hint text of "Save" and a HintInfo text of "Writes the map", the parts are "save" and
// "writes the map".
THintText TSQLocale::SetHintInfo(const QString& ID) const {
  static const QString Separator = QStringLiteral("#§");
  const QString hint = GetString(QStringLiteral("Hint"), ID);
  const QString info = GetString(QStringLiteral("HintInfo"), ID);
  const QString combined = info.contains(NotFound) ? hint : hint + Separator + info;
  // When HintInfo has no text, the hint stands alone. Empty parts are skipped, so "Save#§" gives
  // one part, and any parts beyond the second are dropped.
  const QStringList parts = combined.split(Separator, Qt::SkipEmptyParts);
  if (parts.isEmpty())
    return {};
  if (parts.size() == 1)
    return {QString(), parts[0].toLower()};
  return {parts[0].toLower(), parts[1].toLower()};
}

// Each distinct id of the group is returned once, across all languages, in the order in which it
// was first stored.
QStringList TSQLocale::GroupIds(const QString& Group) const {
  QStringList ids;
  if (!sldb)
    return ids;
  TStmtReset reset{FStmtGroupIds};
  Bind(FStmtGroupIds, 1, Group);
  while (sqlite3_step(FStmtGroupIds) == SQLITE_ROW)
    ids.append(ColumnText(FStmtGroupIds, 0));
  return ids;
}

void TSQLocale::LoadLocalizedStrings(QStringList& StrData, const QString& Lang,
                                     const QString& Country, const QString& Group) const {
  StrData.clear();
  // An id with no text still gets a line, carrying the not-found text.
  for (const QString& id : GroupIds(Group))
    StrData.append(id + u'=' + GetString(Lang, Country, Group, id));
}

void TSQLocale::GetSectionValues(QStringList& aList, const QString& Lang, const QString& Country,
                                 const QString& Group) const {
  aList.clear();
  for (const QString& id : GroupIds(Group)) {
    const QString text = GetString(Lang, Country, Group, id);
    // Texts that are empty or only blanks are left out; the not-found text is not blank, so it
    // stays.
    if (!text.trimmed().isEmpty())
      aList.append(text);
  }
}

// True when any row in any group has this language.
bool TSQLocale::HasLanguage(const QString& Lang) const {
  if (!sldb || Lang.isEmpty())
    return false;
  TStmtReset reset{FStmtHasLang};
  Bind(FStmtHasLang, 1, Lang);
  return sqlite3_step(FStmtHasLang) == SQLITE_ROW;
}

// The positions are fixed: "it-IT" gives "it" and "IT", "it" gives "it" with no country, and a
// code shorter than 2 characters gives neither.
TLangCountry SplitLocaleCode(const QString& code) {
  TLangCountry result;
  if (code.size() >= 2)
    result.Lang = code.left(2);
  if (code.size() >= 5)
    result.Country = code.mid(3, 2);
  return result;
}

// The root element must be "localization", and its first direct child named "locale" holds the
// code; other children are skipped. On failure Lang and Country are left untouched.
bool ReadLocaleFile(const QString& path, QString& Lang, QString& Country) {
  QFile file(path);
  // The size is checked first, and the read is capped at one byte past the limit.
  if (!file.open(QIODevice::ReadOnly) || file.size() > MaxLocaleFileSize)
    return false;
  QXmlStreamReader xml(file.read(MaxLocaleFileSize + 1));
  if (!xml.readNextStartElement() || xml.name() != QLatin1String("localization"))
    return false;
  while (xml.readNextStartElement()) {
    if (xml.name() != QLatin1String("locale")) {
      xml.skipCurrentElement();
      continue;
    }
    // Text and CDATA of the element; child elements, if any, are not part of the code.
    const QString code = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
    if (xml.hasError() || code.size() < 2)
      return false;
    const TLangCountry split = SplitLocaleCode(code);
    Lang = split.Lang;
    Country = split.Country;
    return true;
  }
  return false;
}

// Desktop languages are tried in the desktop's order of preference; the first one with a
// two-letter code that has rows in the database wins, paired with the country code of that
// locale's territory.
TLangCountry ChooseUiLanguage(const TSQLocale& Loc, const QLocale& desktop) {
  for (const QString& name : desktop.uiLanguages()) {
    const QLocale locale(name);
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
      continue;
    const QString lang = QLocale::languageToCode(locale.language(), QLocale::ISO639Part1);
    if (lang.size() == 2 && Loc.HasLanguage(lang))
      return {lang, QLocale::territoryToCode(locale.territory())};
  }
  // Also the result when no database is open, since HasLanguage is then false for every language.
  return {QStringLiteral("it"), QStringLiteral("IT")};
}

TLangCountry ChooseUiLanguage(const TSQLocale& Loc) {
  return ChooseUiLanguage(Loc, QLocale::system());
}
