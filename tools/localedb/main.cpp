// Builds a localisation database from its text sources.
//
//   nw_localedb <source folder> <database file>
//
// Every *.tsv file of the folder, in name order, holds rows of five tab-separated fields:
//
//   LangID <TAB> CountryID <TAB> GroupID <TAB> ID <TAB> Description
//
// LangID is two lower-case letters; CountryID two upper-case letters or empty (the row is then
// for the language as a whole and stored with CountryID NULL); GroupID and ID are not empty;
// Description is the text, not empty, where the two characters backslash and n stand for a line
// break. Blank lines and lines that begin with "#" are skipped. The files are UTF-8.
//
// Any fault (a malformed row, a row given twice, bytes that are not UTF-8) is reported with its
// file and line and no database is written. The database is written beside the target and renamed
// over it, so a failed build never leaves half a database where the programs look for one.

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TRow {
  std::string Lang, Country, Group, ID, Text;
  std::string Where; // file:line, for messages
};

bool IsValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    int extra = 0;
    unsigned min = 0;
    unsigned cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= s.size())
      return false;
    for (int k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80)
        return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

bool IsLetters(const std::string& s, char from, char to) {
  return s.size() == 2 &&
         std::all_of(s.begin(), s.end(), [&](char c) { return c >= from && c <= to; });
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos)
    return {};
  const auto e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Reads one source file; false (with messages on stderr) when anything in it is wrong.
bool ReadSource(const fs::path& path, std::vector<TRow>& rows) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << path.string() << ": cannot be read\n";
    return false;
  }
  bool ok = true;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string where = path.filename().string() + ":" + std::to_string(number);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0)
      line.erase(0, 3);
    if (Trim(line).empty() || line[0] == '#')
      continue;
    const auto fail = [&](const std::string& why) {
      std::cerr << where << ": " << why << "\n";
      ok = false;
    };
    if (!IsValidUtf8(line)) {
      fail("not UTF-8");
      continue;
    }
    std::vector<std::string> fields;
    std::stringstream ss(line);
    for (std::string field; std::getline(ss, field, '\t');)
      fields.push_back(field);
    if (!line.empty() && line.back() == '\t')
      fields.emplace_back();
    if (fields.size() != 5) {
      fail("expected 5 tab-separated fields (language, country, group, id, text), found " +
           std::to_string(fields.size()));
      continue;
    }
    TRow row{fields[0], fields[1], fields[2], fields[3], fields[4], where};
    if (!IsLetters(row.Lang, 'a', 'z'))
      fail("the language must be two lower-case letters: \"" + row.Lang + "\"");
    else if (!row.Country.empty() && !IsLetters(row.Country, 'A', 'Z'))
      fail("the country must be empty or two upper-case letters: \"" + row.Country + "\"");
    else if (Trim(row.Group).empty() || Trim(row.ID).empty())
      fail("the group and the id must not be empty");
    else if (row.Group != Trim(row.Group) || row.ID != Trim(row.ID))
      fail("blanks around the group or the id");
    else if (Trim(row.Text).empty())
      fail("the text is empty");
    else
      rows.push_back(std::move(row));
  }
  return ok;
}

bool Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::cerr << "database: " << (error ? error : "error") << "\n";
    sqlite3_free(error);
    return false;
  }
  return true;
}

bool WriteDatabase(const fs::path& file, const std::vector<TRow>& rows) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK) {
    std::cerr << file.string() << ": " << sqlite3_errmsg(db) << "\n";
    sqlite3_close(db);
    return false;
  }
  bool ok = Exec(db, "CREATE TABLE localize (LangID TEXT, CountryID TEXT, GroupID TEXT, ID TEXT, "
                     "Description TEXT);"
                     "BEGIN;");
  sqlite3_stmt* insert = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO localize VALUES (?1, ?2, ?3, ?4, ?5)", -1, &insert,
                                nullptr) == SQLITE_OK;
  for (const TRow& row : rows) {
    if (!ok)
      break;
    sqlite3_bind_text(insert, 1, row.Lang.c_str(), -1, SQLITE_STATIC);
    if (row.Country.empty())
      sqlite3_bind_null(insert, 2);
    else
      sqlite3_bind_text(insert, 2, row.Country.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, row.Group.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, row.ID.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 5, row.Text.c_str(), -1, SQLITE_STATIC);
    ok = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
  }
  if (!ok)
    std::cerr << "database: " << sqlite3_errmsg(db) << "\n";
  sqlite3_finalize(insert);
  ok = ok && Exec(db, "CREATE INDEX localize_key ON localize (GroupID, ID, LangID, CountryID);"
                      "COMMIT;");
  sqlite3_close(db);
  return ok;
}

} // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::cerr << "usage: nw_localedb <source folder> <database file>\n";
    return 2;
  }
  const fs::path sourceDir = argv[1];
  const fs::path target = argv[2];

  std::vector<fs::path> sources;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(sourceDir, ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".tsv")
      sources.push_back(entry.path());
  }
  if (ec) {
    std::cerr << sourceDir.string() << ": " << ec.message() << "\n";
    return 1;
  }
  if (sources.empty()) {
    std::cerr << sourceDir.string() << ": no .tsv files\n";
    return 1;
  }
  std::sort(sources.begin(), sources.end());

  std::vector<TRow> rows;
  bool ok = true;
  for (const fs::path& source : sources)
    ok = ReadSource(source, rows) && ok;

  // The database returns the first of several equal rows; two rows for one text would make the
  // choice depend on file order, so they are an error.
  std::set<std::tuple<std::string, std::string, std::string, std::string>> seen;
  for (const TRow& row : rows) {
    if (!seen.insert({row.Lang, row.Country, row.Group, row.ID}).second) {
      std::cerr << row.Where << ": " << row.Lang << (row.Country.empty() ? "" : "-") << row.Country
                << " " << row.Group << "/" << row.ID << " is given twice\n";
      ok = false;
    }
  }
  if (!ok)
    return 1;

  fs::path temporary = target;
  temporary += ".tmp";
  fs::remove(temporary, ec);
  if (!WriteDatabase(temporary, rows)) {
    fs::remove(temporary, ec);
    return 1;
  }
  fs::rename(temporary, target, ec);
  if (ec) {
    std::cerr << target.string() << ": " << ec.message() << "\n";
    fs::remove(temporary, ec);
    return 1;
  }
  return 0;
}
