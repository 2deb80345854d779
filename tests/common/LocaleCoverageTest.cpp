// Every text the map editor asks for exists in locale.db, in Italian and in English, and is not
// empty. The texts asked for are read from the sources in the forms that TSQLocale.h lists.

#include "TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <set>

namespace {

// The languages in which every text must exist and must not be empty.
const QStringList Languages = {"it", "en"};
// A call is skipped when this text appears anywhere on the source lines from its name to its
// closing bracket.
const QString DynamicMarker = QStringLiteral("locale: dynamic key");

// The key of both the scan result and the database map. operator< orders by Group and then ID, so
// it can serve as a std::map key.
struct TAsked {
  QString Group;
  QString ID; // empty: the group as a whole (LoadLocalizedStrings, GetSectionValues)
  bool operator==(const TAsked&) const = default;
  bool operator<(const TAsked& o) const { return std::tie(Group, ID) < std::tie(o.Group, o.ID); }
};

struct TScan {
  // emplace does not overwrite, so each key keeps the first place that asks for it.
  std::map<TAsked, QString> Asked; // with the first place that asks
  QStringList Unreadable;          // places of lookups whose keys cannot be read
};

// The source with comments blanked out (line breaks kept, so positions keep their lines).
QString WithoutComments(const QString& code) {
  // Comment characters are blanked with spaces, not removed, so every offset in the result matches
  // the raw source. String and character literals are tracked so that "//" inside quotes is not
  // taken for a comment.
  QString out = code;
  enum { Code, Str, Chr, Line, Block } state = Code;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const QChar c = out[i];
    const QChar next = i + 1 < out.size() ? out[i + 1] : QChar();
    switch (state) {
    case Code:
      if (c == u'"')
        state = Str;
      else if (c == u'\'')
        state = Chr;
      else if (c == u'/' && next == u'/')
        state = Line, out[i] = u' ';
      else if (c == u'/' && next == u'*')
        state = Block, out[i] = u' ';
      break;
    case Str:
    case Chr:
      // A backslash skips the next character, so an escaped quote does not end the literal.
      if (c == u'\\')
        ++i;
      else if (c == (state == Str ? u'"' : u'\''))
        state = Code;
      break;
    case Line:
      if (c == u'\n')
        state = Code;
      else
        out[i] = u' ';
      break;
    case Block:
      if (c == u'*' && next == u'/') {
        out[i] = out[i + 1] = u' ';
        ++i;
        state = Code;
      } else if (c != u'\n') {
        out[i] = u' ';
      }
      break;
    }
  }
  return out;
}

// The arguments of the call whose opening bracket is at `open`, split at top-level commas;
// `end` receives the position after the closing bracket.
QStringList Arguments(const QString& code, qsizetype open, qsizetype* end) {
  // The opening bracket itself takes depth from 0 to 1 and is not copied. Brackets of all three
  // kinds count toward depth, so "(a, f(b, c), T{d})" gives "a", "f(b, c)" and "T{d}".
  QStringList args;
  QString current;
  int depth = 0;
  bool inString = false;
  for (qsizetype i = open; i < code.size(); ++i) {
    const QChar c = code[i];
    if (inString) {
      current += c;
      if (c == u'\\' && i + 1 < code.size())
        current += code[++i];
      else if (c == u'"')
        inString = false;
      continue;
    }
    // Brackets and commas inside double-quoted text are copied without affecting depth or
    // splitting.
    if (c == u'"') {
      inString = true;
    } else if (c == u'(' || c == u'{' || c == u'[') {
      if (depth++ == 0)
        continue;
    } else if (c == u')' || c == u'}' || c == u']') {
      if (--depth == 0) {
        // An empty "()" gives no arguments rather than one empty argument. A trailing empty
        // argument after a comma is still kept.
        if (!current.trimmed().isEmpty() || !args.isEmpty())
          args.append(current.trimmed());
        *end = i + 1;
        return args;
      }
    } else if (c == u',' && depth == 1) {
      args.append(current.trimmed());
      current.clear();
      continue;
    }
    current += c;
  }
  *end = code.size();
  return args;
}

// The text of a string literal argument ("x", u"x", u"x"_s, QStringLiteral("x")), or a null
// string when the argument is anything else.
QString Literal(const QString& arg) {
  // A literal containing a backslash or quote does not match, so escaped text counts as a
  // non-literal. Group 1 is filled only by the QStringLiteral form, which is why a null group 1
  // selects group 2.
  static const QRegularExpression literal(
      QStringLiteral(R"re(^(?:QStringLiteral\(\s*"([^"\\]*)"\s*\)|u?"([^"\\]*)"(?:_s)?)$)re"));
  const QRegularExpressionMatch m = literal.match(arg);
  if (!m.hasMatch())
    return {};
  return m.capturedView(1).isNull() ? m.captured(2) : m.captured(1);
}

QString IntegerLiteral(const QString& arg) {
  // Only plain decimal digits are accepted, so a signed number or a named constant makes the call
  // unreadable.
  static const QRegularExpression integer(QStringLiteral(R"(^[0-9]+$)"));
  return integer.match(arg).hasMatch() ? arg : QString();
}

// A declaration or definition ("const QString& ID", "int TitleId") rather than a call.
bool LooksLikeParameters(const QStringList& args) {
  // The first argument is matched against a type followed by a name, with an optional default.
  // "TMsgIcon Icon" matches, while a literal such as u"Map"_s does not.
  static const QRegularExpression parameter(
      QStringLiteral(R"(^(?:const\s+)?[A-Za-z_][\w:<>]*[\s&*]+[A-Za-z_]\w*(?:\s*=.*)?$)"));
  return !args.isEmpty() && parameter.match(args.first()).hasMatch();
}

void ScanSource(const QString& source, const QString& place, TScan& scan) {
  // The \b before the name stops matches inside longer identifiers. The name may be followed by
  // '(' or '{', which covers both calls and brace initialisation such as TLocKey{...}.
  static const QRegularExpression call(QStringLiteral(
      R"(\b(GetString|GetTitle|GetHint|SetHintData|SetHintInfo|TLocKey|ShowLocalizedMessage|TMessageText|)"
      R"(LoadLocalizedStrings|GetSectionValues)\s*[({])"));
  const QString code = WithoutComments(source);
  const QStringList lines = source.split(u'\n');
  for (auto it = call.globalMatch(code); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QString name = m.captured(1);
    // The declaration of a type is not a text asked for.
    if (code.left(m.capturedStart()).trimmed().endsWith(u"struct"))
      continue;
    qsizetype end = 0;
    // capturedEnd() - 1 is the bracket that ends the match, where Arguments starts.
    const QStringList args = Arguments(code, m.capturedEnd() - 1, &end);
    // Line numbers are counted in the blanked code, which has the same line breaks as the source.
    const qsizetype firstLine = code.left(m.capturedStart()).count(u'\n');
    const qsizetype lastLine = code.left(end).count(u'\n');
    const QString where = place + u':' + QString::number(firstLine + 1);
    bool dynamic = false;
    // The marker is searched in the raw source lines because it sits in a comment, which the
    // blanked code no longer has.
    for (qsizetype l = firstLine; l <= lastLine && l < lines.size(); ++l)
      dynamic = dynamic || lines[l].contains(DynamicMarker);
    if (dynamic || LooksLikeParameters(args))
      continue;
    const auto ask = [&](const QString& group, const QString& id) {
      scan.Asked.emplace(TAsked{group, id}, where);
    };
    bool readable = false;
    if (name == u"TMessageText") {
      // A message box's texts: TMessageText{title, message}.
      if (args.size() == 2 && !IntegerLiteral(args[0]).isNull() &&
          !IntegerLiteral(args[1]).isNull()) {
        ask("Title", args[0]);
        ask("Message", args[1]);
        readable = true;
      }
    } else if (name == u"ShowLocalizedMessage") {
      // The title and message ids are the third and fourth arguments. In "(miError,
      // TMsgButtons{mbOk}, 2, 4, FileName)" the braces keep TMsgButtons{mbOk} as one argument, so
      // Title/2 and Message/4 are asked for.
      if (args.size() >= 4 && !IntegerLiteral(args[2]).isNull() &&
          !IntegerLiteral(args[3]).isNull()) {
        ask("Title", args[2]);
        ask("Message", args[3]);
        readable = true;
      }
    } else if (name == u"SetHintInfo") {
      if (args.size() == 1 && !Literal(args[0]).isNull()) {
        ask("Hint", Literal(args[0]));
        readable = true;
      }
    } else if (name == u"LoadLocalizedStrings" || name == u"GetSectionValues") {
      // The group comes from the fourth argument. The empty ID marks a request for the whole
      // group.
      if (args.size() == 4 && !Literal(args[3]).isNull()) {
        ask(Literal(args[3]), QString());
        readable = true;
      }
    } else {
      // GetString(Group, ID), GetString(Lang, Country, Group, ID), TLocKey{Group, ID} ...
      if (args.size() == 2 || (name == u"GetString" && args.size() == 4)) {
        const QString group = Literal(args[args.size() - 2]);
        const QString id = Literal(args[args.size() - 1]);
        if (!group.isNull() && !id.isNull()) {
          ask(group, id);
          readable = true;
        }
      }
    }
    if (!readable)
      scan.Unreadable.append(where + QStringLiteral(": ") + name + u'(' + args.join(u", ") + u')');
  }
}

TScan ScanFolder(const QString& folder) {
  TScan scan;
  // Both .cpp and .h files are scanned in all subfolders, and places are reported relative to the
  // scanned folder.
  QDirIterator it(folder, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    ScanSource(QString::fromUtf8(file.readAll()), QDir(folder).relativeFilePath(path), scan);
  }
  return scan;
}

// The texts of the database: (group, id) -> language -> text, for rows without a country.
using TTexts = std::map<TAsked, std::map<QString, QString>>;

TTexts ReadDatabase(const QString& path) {
  TTexts texts;
  sqlite3* db = nullptr;
  // EXPECT rather than ASSERT is used because gtest's ASSERT macros can only be used in functions
  // returning void. If opening or preparing fails, stmt stays null and the loop below reads
  // nothing.
  EXPECT_EQ(
      sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
      SQLITE_OK)
      << path.toStdString();
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db,
                               "SELECT GroupID, ID, LangID, Description FROM localize "
                               "WHERE CountryID IS NULL",
                               -1, &stmt, nullptr),
            SQLITE_OK);
  const auto text = [&](int column) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
  };
  while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
    texts[TAsked{text(0), text(1)}][text(2)] = text(3);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return texts;
}

TEST(LocaleCoverage, TheScannerReadsEveryDocumentedForm) {
  const QString source = QStringLiteral(R"src(
    auto a = Loc.GetString(u"Map"_s, u"40"_s) + QString::number(MapCount);
    setWindowTitle(Loc.GetTitle(QStringLiteral("Title"), QStringLiteral("26")));
    const THintText h = Loc->SetHintInfo(u"ButtonNew"_s);
    Loc.GetHint("Hint", "7"); Loc.SetHintData(u"Editor"_s,
                                               u"5"_s);
    const TLocKey captions[] = {TLocKey{u"PopUp"_s, u"12"_s}, TLocKey{u"PopUp"_s, u"13"_s}};
    ShowLocalizedMessage(miError, TMsgButtons{mbOk}, 2, 4, FileName);
    Loc.GetSectionValues(IgnoredWords, LocaleLang, LocaleCountry, u"Ignored Words"_s);
    // Loc.GetString(group, id) in a comment is not a call
    Loc.GetString(Caption.Group, Caption.ID); // locale: dynamic key
    Loc.GetString(u"Map"_s, QString::number(Id));
    Loc.GetString(u"40"_s);
    int ShowLocalizedMessage(TMsgIcon Icon, TMsgButtons Buttons, int TitleId, int MessageId,
                             const QString& Arg);
    struct TMessageText { int Title; int Message; };
    inline constexpr auto SaveChanges = TMessageText{4, 8};
  )src");
  TScan scan;
  ScanSource(source, "x.cpp", scan);
  std::set<TAsked> asked;
  for (const auto& [key, where] : scan.Asked)
    asked.insert(key);
  const std::set<TAsked> expected = {
      {"Map", "40"},    {"Title", "26"},       {"Hint", "ButtonNew"}, {"Hint", "7"},
      {"Editor", "5"},  {"PopUp", "12"},       {"PopUp", "13"},       {"Title", "2"},
      {"Message", "4"}, {"Ignored Words", ""}, {"Title", "4"},        {"Message", "8"},
  };
  EXPECT_EQ(asked, expected);
  EXPECT_EQ(scan.Unreadable, QStringList({"x.cpp:12: GetString(u\"Map\"_s, QString::number(Id))",
                                          "x.cpp:13: GetString(u\"40\"_s)"}));
}

TEST(LocaleCoverage, EveryTextTheEditorAsksForExistsInItalianAndEnglish) {
  // The scan covers the map editor's sources under the source tree.
  const TScan scan = ScanFolder(nwtest::SourceDir() + "/src/nodewise");
  EXPECT_TRUE(scan.Unreadable.isEmpty())
      << "lookups whose group and id are not literals (see TSQLocale.h):\n"
      << scan.Unreadable.join(u'\n').toStdString();

  const TTexts texts = ReadDatabase(QStringLiteral(NW_LOCALE_DB));
  QStringList missing;
  for (const auto& [key, where] : scan.Asked) {
    for (const QString& lang : Languages) {
      bool found = false;
      // A request for a whole group is met by any row of that group in the language, whatever its
      // id.
      if (key.ID.isEmpty()) {
        for (const auto& [dbKey, byLang] : texts)
          found = found || (dbKey.Group == key.Group && byLang.count(lang));
      } else {
        const auto it = texts.find(key);
        found = it != texts.end() && it->second.count(lang);
      }
      if (!found)
        missing.append(QStringLiteral("%1: %2/%3 in \"%4\"").arg(where, key.Group, key.ID, lang));
    }
  }
  EXPECT_TRUE(missing.isEmpty()) << "texts missing from data/locale:\n"
                                 << missing.join(u'\n').toStdString();
}

TEST(LocaleCoverage, EveryStoredTextHasBothLanguagesAndIsNotEmpty) {
  const TTexts texts = ReadDatabase(QStringLiteral(NW_LOCALE_DB));
  ASSERT_FALSE(texts.empty());
  QStringList faults;
  for (const auto& [key, byLang] : texts) {
    const QString address = key.Group + u'/' + key.ID;
    for (const QString& lang : Languages) {
      const auto it = byLang.find(lang);
      if (it == byLang.end())
        faults.append(QStringLiteral("%1 has no \"%2\" text").arg(address, lang));
      else if (it->second.trimmed().isEmpty())
        faults.append(QStringLiteral("%1 is empty in \"%2\"").arg(address, lang));
    }
    // A translation that drops the argument of a message or the access key of a menu entry.
    if (byLang.count("it") && byLang.count("en")) {
      const QString& it = byLang.at("it");
      const QString& en = byLang.at("en");
      // The number of "%s" placeholders must be the same in both languages, and an '&' in one
      // language must be matched by one in the other.
      if (it.count(QLatin1String("%s")) != en.count(QLatin1String("%s")))
        faults.append(address + QStringLiteral(": not the same number of %s in both languages"));
      if (it.contains(u'&') != en.contains(u'&'))
        faults.append(address + QStringLiteral(": an access key (&) in one language only"));
    }
  }
  EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

} // namespace
