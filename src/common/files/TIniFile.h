#pragma once

// An ini file: sections of "key=value" lines, as the options file, the keyword lists and the
// language lists are written.
//
//   [Section]
//   Key=Value
//   ; a comment
//
// Semantics (those of the ini files these programs have always written):
// - Section names and keys are compared without regard to case; blanks around section names,
//   keys and values are not part of them. The first line of a key wins when a key repeats.
// - Values are stored as they stand: no quoting, no escaping. Integers are decimal (a "$" or "0x"
//   prefix reads hexadecimal); Booleans are written "1" and "0" and read as integers, any value
//   other than 0 being true; a value that is not a number reads as the default.
// - A section exists when it holds at least one key.
// - Lines that are neither a section, a key nor blank (comments among them) are kept where they
//   are when the file is written again.
//
// Reading is all or nothing: the whole file is read and parsed aside, and only a complete result
// is taken. A file that cannot be read, is larger than MaxFileSize or holds NUL bytes is damaged:
// the object starts empty, LoadState() says so, and the damaged file is copied to
// FileName + ".damaged" before the first write replaces it. Text is UTF-8 (with or without a byte
// order mark) or UTF-16 with its mark; a file that is not valid UTF-8 is read as Windows-1252, the
// code page of files from older versions.
//
// Writing: Write*, EraseSection and DeleteKey change the text in memory; UpdateFile writes the
// whole file at once (a temporary file in the same folder, renamed over the old one), creating its
// folder when missing, so that a crash or a full disk leaves the old file whole. The destructor
// writes pending changes as a last resort; callers that need to know whether the write succeeded
// call UpdateFile. Files are written as UTF-8 with "\n" line ends.
//
// A value, key or section that would not read back the same is refused (the write returns false
// and changes nothing): a line break anywhere, an empty key or section name, a key holding "=" or
// starting with "[" or ";". Without this a value could add lines, sections or keys of its own.

#include <QString>
#include <QStringList>

#include <memory>

class TIniFile {
public:
  enum class TLoadState {
    Loaded,  // read completely
    Missing, // no such file: an empty file
    Damaged, // unreadable, too large or not text: started empty, see ErrorString
  };

  static constexpr qint64 MaxFileSize = 32 * 1024 * 1024;

  explicit TIniFile(const QString& FileName);
  ~TIniFile();
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  QString FileName() const { return FFileName; }
  TLoadState LoadState() const { return FLoadState; }
  // What went wrong in the last load or UpdateFile; empty when nothing did.
  QString ErrorString() const { return FError; }
  // Whether there are changes that UpdateFile has not written yet.
  bool Modified() const { return FModified; }

  QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
  bool WriteString(const QString& Section, const QString& Ident, const QString& Value);
  int ReadInteger(const QString& Section, const QString& Ident, int Default) const;
  bool WriteInteger(const QString& Section, const QString& Ident, int Value);
  bool ReadBool(const QString& Section, const QString& Ident, bool Default) const;
  bool WriteBool(const QString& Section, const QString& Ident, bool Value);

  bool SectionExists(const QString& Section) const;
  bool ValueExists(const QString& Section, const QString& Ident) const;
  // The keys of a section in file order.
  QStringList ReadSection(const QString& Section) const;
  // The section names in file order.
  QStringList ReadSections() const;
  // The "key=value" lines of a section in file order.
  QStringList ReadSectionValues(const QString& Section) const;
  void EraseSection(const QString& Section);
  // Removes every line of the key from the section.
  void DeleteKey(const QString& Section, const QString& Ident);

  // Writes the file when anything changed since it was read or last written; true when the file
  // on disk now holds the object's content.
  bool UpdateFile();

  // Parses ini text; exposed for the tests and for readers of ini text that is not a file.
  // False (and the object unchanged) for damaged text.
  bool SetText(const QByteArray& bytes);
  // The file's text as UpdateFile writes it.
  QByteArray Text() const;

private:
  struct TData;
  void Load();

  QString FFileName;
  TLoadState FLoadState = TLoadState::Missing;
  QString FError;
  bool FModified = false;
  std::unique_ptr<TData> FData;
};
