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
// Lines starting with ";" are comments. No escaping: a value is the text after the first "=" with
// the surrounding blanks removed. A relative path in a value is meant relative to the
// folder of the file that holds it (ReadPath resolves it so).
//
// Files are read with TIniFile (TIniFile.h) and never written.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class TIniFile;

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
  struct THolder {
    const TIniFile* File = nullptr;
    QString Section; // the key as the file spells it
  };
  THolder Find(const QString& Key, const QString& Name) const;
  std::vector<std::shared_ptr<const TIniFile>> FFiles;
};

// The key of the voice server, and its values.
inline const QString MachineKey_Talkhub = QStringLiteral("SOFTWARE\\Quillon\\Talkhub");
inline const QString MachineValue_FullPath = QStringLiteral("FullPath");
inline const QString MachineValue_Locale = QStringLiteral("Locale");
