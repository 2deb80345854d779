#include "mod_Logger.h"

#include "TIniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTime>

namespace {

const QString MachineKeyBase = QStringLiteral("Software\\Quillon\\");

constexpr QFileDevice::Permissions UserOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions UserOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Makes the folder of a log file; folders this makes are for the user alone.
bool MakeFolderOf(const QString& FileName) {
  const QString dir = QFileInfo(FileName).absolutePath();
  if (QFileInfo(dir).isDir())
    return true;
  if (!QDir().mkpath(dir))
    return false;
  QFile::setPermissions(dir, UserOnlyFolder);
  return true;
}

// Creates the file empty (or empties it); false when that is not possible.
bool CreateEmpty(const QString& FileName) {
  if (!MakeFolderOf(FileName))
    return false;
  QFile f(FileName);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  f.setPermissions(UserOnlyFile);
  return true;
}

} // namespace

QString TLogger::StateFolder(const QString& AppName) {
  // Qt names the XDG state folder only from 6.7 on; this is the same rule.
  QString base = qEnvironmentVariable("XDG_STATE_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base))
    base = QStandardPaths::writableLocation(QStandardPaths::HomeLocation) +
           QStringLiteral("/.local/state");
  return QDir::cleanPath(base + QLatin1Char('/') + AppName);
}

TLogger::TLogger(const QString& aAppName, bool aReset, const QString& aAppPath,
                 const TMachineSettings* aSettings)
    : FSettings(aSettings ? *aSettings : TMachineSettings()) {
  QString path = aAppPath;
  if (path.isEmpty())
    path =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
  if (!path.endsWith(QLatin1Char('/')))
    path += QLatin1Char('/');
  AppPath = path;
  AppName = aAppName;
  Reset = aReset;
  FShowTime = true;
  if (AppName.isEmpty())
    return;
  // The default name is only remembered here: the file itself is made once the settings have
  // said which file and which level, so that a start never empties a file it then leaves.
  FFileName = StateFolder(AppName) + QLatin1Char('/') + AppName + QStringLiteral(".log");
  LogLevel = 0;
  const QString ini = AppPath + AppName + QStringLiteral(".ini");
  if (QFileInfo::exists(ini))
    SetIniFile(ini);
  else
    SetRegKey(MachineKeyBase + AppName);
  if (FFileName == StateFolder(AppName) + QLatin1Char('/') + AppName + QStringLiteral(".log"))
    SetFileName(FFileName);
}

void TLogger::SetIniFile(const QString& Value) {
  if (Value.isEmpty() || !QFileInfo::exists(Value)) {
    FIniFile.clear();
    return;
  }
  FIniFile = Value;
  const TIniFile values(Value);
  const QString file = values.ReadString(AppName, QStringLiteral("LogFile"), FFileName);
  LogLevel = values.ReadInteger(AppName, QStringLiteral("LogLevel"), LogLevel);
  SetFileName(file);
}

void TLogger::SetRegKey(const QString& Value) {
  LogLevel = 0;
  if (Value.isEmpty() || !FSettings.KeyExists(Value)) {
    FRegKey.clear();
    return;
  }
  FRegKey = Value;
  if (const auto level = FSettings.ReadInteger(Value, QStringLiteral("LogLevel")))
    LogLevel = *level;
  if (FSettings.ValueExists(Value, QStringLiteral("LogFile")))
    SetFileName(FSettings.ReadString(Value, QStringLiteral("LogFile")));
}

void TLogger::SetFileName(const QString& Value) {
  QMutexLocker lock(&FLock);
  if (Value.isEmpty()) {
    FFileName.clear();
    return;
  }
  QString name = Value;
  if (!QDir::isAbsolutePath(name))
    name =
        StateFolder(AppName.isEmpty() ? QStringLiteral("logs") : AppName) + QLatin1Char('/') + name;
  name = QDir::cleanPath(name);
  const bool exists = QFileInfo::exists(name);
  // A missing file is made at the first line when nothing is to be written yet, so that a
  // program that logs nothing leaves nothing behind.
  if ((Reset && exists) || (!exists && LogLevel > 0)) {
    if (!CreateEmpty(name)) {
      FFileName.clear();
      return;
    }
  }
  FFileName = name;
}

int TLogger::AddLevel(const QString& Name) {
  LevelList.append(Name);
  return MaxLevel();
}

QString TLogger::FormatLine(const QString& Line, int Level) const {
  QString out;
  if (FShowTime)
    out = QTime::currentTime().toString(QStringLiteral("hh:mm:ss,zzz")) + QStringLiteral(": ");
  // A level without a name still shows its number, so that the line says where it came from.
  if (Level >= 1 && Level <= LevelList.size())
    out +=
        QStringLiteral("(%1)[%2] ").arg(Level, 2, 10, QLatin1Char('0')).arg(LevelList[Level - 1]);
  else if (Level >= 1)
    out += QStringLiteral("(%1) ").arg(Level, 2, 10, QLatin1Char('0'));
  if (MaxLineLength > 0 && Line.size() > MaxLineLength)
    out += Line.left(MaxLineLength) +
           QStringLiteral(" [... %1 more characters]").arg(Line.size() - MaxLineLength);
  else
    out += Line;
  return out;
}

void TLogger::Log(const QString& Line, int Level) {
  if (Level < 1 || Level > LogLevel)
    return;
  const QString line = FormatLine(Line, Level);
  {
    QMutexLocker lock(&FLock);
    if (!FFileName.isEmpty())
      WriteToFile(line);
  }
  if (OnLog)
    OnLog(line);
}

void TLogger::WriteToFile(const QString& Line) {
  const QByteArray bytes = Line.toUtf8() + '\n';
  const QFileInfo info(FFileName);
  if (info.exists() && MaxFileSize > 0 && info.size() > 0 &&
      info.size() + bytes.size() > MaxFileSize) {
    const QString old = FFileName + QStringLiteral(".1");
    QFile::remove(old);
    QFile::rename(FFileName, old);
  }
  if (!info.exists() && !MakeFolderOf(FFileName))
    return;
  // Opened for every line, so each line is on the disk at once and the file can be read (or
  // removed) while the program runs. A file that cannot be opened is skipped.
  QFile f(FFileName);
  const bool created = !QFileInfo::exists(FFileName);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
    return;
  if (created)
    f.setPermissions(UserOnlyFile);
  f.write(bytes);
}
