/*
 * Path and text helpers for the user's folders. They find the program and Documents folders, list
 * user folders, and build and create a user's sub-folders. They also split and shorten strings and
 * tell option items from paths. The functions share no state; FindDocumentsDir and
 * TUserFolders::SetUp are the ones that create folders.
 */
#include "ProgramFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

QString ProgramDir() {
  return QCoreApplication::applicationDirPath();
}

QString FindDocumentsDir() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (dir.isEmpty())
    dir = QDir::homePath();
  QDir().mkpath(dir);
  return QDir::cleanPath(dir);
}

QStringList ListUserNames(const QString& BaseDir) {
  QDir base(BaseDir);
  QStringList names = base.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  // entryList already sorts by name; this second sort ignores letter case, so alice comes before
  // Bob.
  names.sort(Qt::CaseInsensitive);
  return names;
}

namespace {

QString JoinDir(const QString& Dir, const QString& Sub) {
  return QDir::cleanPath(Dir + QLatin1Char('/') + Sub);
}

} // namespace

bool TUserFolders::SetUp(const QString& BaseDir, const QString& Name, const QString& Recordings,
                         const QString& Images, const QString& Settings) {
  UserBaseDir = QDir::cleanPath(BaseDir);
  UserName = Name;
  UserDir = JoinDir(UserBaseDir, Name);
  LastSaveDir = UserDir;
  RecordingsDir = JoinDir(UserDir, Recordings);
  PersonalImagesDir = JoinDir(UserDir, Images);
  UserSettingsDir = JoinDir(UserDir, Settings);
  bool ok = true;
  // mkpath runs before the &&, so every folder is attempted even after an earlier one failed, and
  // ok ends false if any failed.
  for (const QString& dir : {UserDir, RecordingsDir, PersonalImagesDir, UserSettingsDir})
    ok = QDir().mkpath(dir) && ok;
  return ok;
}

QStringList SplitString(const QString& Text, QChar Separator, bool KeepSeparator) {
  QStringList list;
  QString piece;
  for (const QChar c : Text) {
    // A separator ends a piece only when the piece holds non-blank text. For "a, ,b" split at ',',
    // the result is "a" and " ,b".
    if (c == Separator && !piece.trimmed().isEmpty()) {
      list.append(KeepSeparator ? piece + Separator : piece);
      piece.clear();
    } else {
      piece.append(c);
    }
  }
  if (!piece.trimmed().isEmpty())
    list.append(piece);
  return list;
}

QString ShortMapName(const QString& aMapName) {
  if (aMapName.size() <= 20)
    return aMapName;
  // 5 + 2 + 13 keeps the short form at exactly 20 characters; a 30-character name also becomes 20.
  return aMapName.left(5) + QStringLiteral("..") + aMapName.right(13);
}

QString FixDoubledDrive(const QString& Path) {
  static const QRegularExpression driveStart(QStringLiteral("^[A-Za-z]:"));
  static const QRegularExpression laterDrive(QStringLiteral("[A-Za-z]:[\\\\/]"));
  if (!driveStart.match(Path).hasMatch())
    return Path;
  int from = -1;
  // Matching starts at offset 2 to skip the leading drive, and the last later drive wins:
  // "C:\maps\D:\x" gives "D:\x".
  for (auto it = laterDrive.globalMatch(Path, 2); it.hasNext();)
    from = it.next().capturedStart();
  return from > 0 ? Path.mid(from) : Path;
}

bool IsOptionItem(const QString& Item) {
  if (!Item.startsWith(QLatin1Char('/')))
    return false;
  if (Item.indexOf(QLatin1Char('/'), 1) >= 0 || Item.contains(QLatin1Char('\\')))
    return false;
  return !QFileInfo::exists(Item);
}

QString FileNameOnly(const QString& Path) {
  // With no separator both searches give -1, and mid(0) returns the whole path.
  const int cut = std::max(Path.lastIndexOf(QLatin1Char('/')), Path.lastIndexOf(QLatin1Char('\\')));
  return Path.mid(cut + 1);
}
