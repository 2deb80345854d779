#pragma once

// TLogger writes numbered-level diagnostic lines to a text file and hands each written line to a
// listener (OnLog). Which levels are written and into which file is set outside the program:
//
//   1. the settings file AppPath + AppName + ".ini" beside the program, section [AppName],
//      values "LogFile" and "LogLevel";
//   2. only when that file does not exist: the machine settings (mod_MachineSettings.h), key
//      "Software\Quillon\" + AppName, the same two values, each used only when present.
//
// Without either the level is 0 and nothing is written. Log files live in the user's state
// folder (StateFolder), not beside the program: a file name without a folder, or with a relative
// one, is taken there; an absolute one is used as it stands. The file is created readable by the
// user only, since at the higher levels it holds the texts that clients asked to be spoken.
//
// Line format: "hh:mm:ss,zzz: (NN)[NAME] text" (time only while ShowTime; the level number with
// at least two digits; a level above the number of names shows its number and no name).
//
// Bounds: a line longer than MaxLineLength characters is cut (and says how much was left out);
// when a line would make the file larger than MaxFileSize bytes, the file is renamed to its name
// plus ".1" (replacing an older one) and a new file is begun. So the log never holds more than
// about twice MaxFileSize on the disk.
//
// Log may be called from any thread; lines are written whole and in order, and OnLog is raised
// on the calling thread.

#include "mod_MachineSettings.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class TLogger {
public:
  using TLogEvent = std::function<void(const QString& Line)>;

  // Name: names the default files, the settings section and the machine key. Reset: empty the
  // log file when it is set. AppPath: the folder of the settings file; empty for the folder of
  // the running program. Settings: the machine settings to read; null for the default files.
  TLogger(const QString& aAppName, bool aReset, const QString& aAppPath = QString(),
          const TMachineSettings* aSettings = nullptr);
  TLogger(const TLogger&) = delete;
  TLogger& operator=(const TLogger&) = delete;

  // The user's state folder for the logs of AppName: $XDG_STATE_HOME/<AppName>, or
  // ~/.local/state/<AppName> when that variable is not set to an absolute folder.
  static QString StateFolder(const QString& AppName);

  QStringList LevelList;
  QString AppPath; // with a trailing "/"
  QString AppName;
  bool Reset = false;
  TLogEvent OnLog;
  int LogLevel = 0;
  qint64 MaxFileSize = 8 * 1024 * 1024;
  int MaxLineLength = 64 * 1024;

  QString IniFile() const { return FIniFile; }
  void SetIniFile(const QString& Value);
  QString RegKey() const { return FRegKey; }
  void SetRegKey(const QString& Value);
  QString FileName() const { return FFileName; }
  void SetFileName(const QString& Value);
  bool ShowTime() const { return FShowTime; }
  void SetShowTime(bool Value) { FShowTime = Value; }

  // Appends a level name; returns its number (the new count).
  int AddLevel(const QString& Name);
  int MaxLevel() const { return static_cast<int>(LevelList.size()); }
  // Writes the line when 1 <= Level <= LogLevel.
  void Log(const QString& Line, int Level);
  // The line as Log writes it (without the time when ShowTime is off).
  QString FormatLine(const QString& Line, int Level) const;

private:
  void WriteToFile(const QString& Line);

  TMachineSettings FSettings;
  QString FIniFile;
  QString FRegKey;
  QString FFileName;
  bool FShowTime = true;
  QMutex FLock;
};
