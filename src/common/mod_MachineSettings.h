#pragma once

// Read-only settings of the machine, kept where the administrator puts them: in the machine
// settings file "machine-settings.ini" installed beside the programs and, optionally, in
// "nodewise/machine-settings.ini" under each folder of XDG_CONFIG_DIRS (/etc/xdg when unset).
// Programs read them and never write them.
//
// A file holds keys as ini sections named by a key path and values as "Name=Value" lines:
//
//   [SOFTWARE\Quillon\Talkhub]
//   FullPath=talkhub
//   Locale=it-IT
//   LogLevel=2
//
// Key paths and value names are compared without case (as the system registry does), and "\"
// and "/" both separate the parts of a key path. Files are read in search order; the first file
// that holds a value wins, so the file beside the programs overrides the ones under /etc/xdg.
// Lines starting with ";" or "#" are comments. No escaping: a value is the text after the first
// "=" with the surrounding blanks removed. A relative path in a value is meant relative to the
// folder of the file that holds it (ReadPath resolves it so).
//
// TIniValues is the read-only ini reader the settings are made of; the logger reads its own
// settings file beside the program with it too.

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The sections and values of one ini file, read once. Sections and names are compared without
// case; the first occurrence of a name within a section wins.
class TIniValues {
public:
  // Reads the file; false (and no sections) when it cannot be read. Files larger than 1 MiB are
  // not settings files and are refused.
  bool Load(const QString& FileName);
  // Reads ini text.
  void Parse(const QString& Text);
  const QString& FileName() const { return FFileName; }

  bool SectionExists(const QString& Section) const;
  bool ValueExists(const QString& Section, const QString& Name) const;
  // The value, or Default when the section or the name is missing.
  QString ReadString(const QString& Section, const QString& Name,
                     const QString& Default = QString()) const;
  // The value as a decimal integer (leading and trailing blanks allowed), or Default when the
  // value is missing or not a number.
  int ReadInteger(const QString& Section, const QString& Name, int Default) const;

private:
  static QString SectionKey(const QString& Section);
  QString FFileName;
  QHash<QString, QHash<QString, QString>> FSections;
};

class TMachineSettings {
public:
  // The files of the default search order: beside the running program, then each configuration
  // folder of the system.
  static QStringList DefaultFiles();

  // Reads the default files.
  TMachineSettings();
  // Reads the given files in order (missing ones are skipped).
  explicit TMachineSettings(const QStringList& Files);

  // True when any file holds the key (the key "opens").
  bool KeyExists(const QString& Key) const;
  bool ValueExists(const QString& Key, const QString& Name) const;
  // The value, or empty when no file holds it.
  QString ReadString(const QString& Key, const QString& Name) const;
  // The value as an integer; nothing when it is missing or not a number.
  std::optional<int> ReadInteger(const QString& Key, const QString& Name) const;
  // The value as a path: a relative one is taken relative to the folder of the file that holds
  // it; empty when missing.
  QString ReadPath(const QString& Key, const QString& Name) const;

private:
  const TIniValues* Holder(const QString& Key, const QString& Name) const;
  std::vector<TIniValues> FFiles;
};

// The key of the voice server, and its values.
inline const QString MachineKey_Talkhub = QStringLiteral("SOFTWARE\\Quillon\\Talkhub");
inline const QString MachineValue_FullPath = QStringLiteral("FullPath");
inline const QString MachineValue_Locale = QStringLiteral("Locale");
