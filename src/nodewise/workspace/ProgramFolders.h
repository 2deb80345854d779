#pragma once

// The folders of the map editor's user, and the small path and text helpers that the program's
// layers share. Nothing here is process-wide: the folders are a value held by the program
// context (TProgramContext.h).

#include <QString>
#include <QStringList>

// The logged-in user and the folders of the user's data. Paths never end in a separator.
struct TUserFolders {
  QString UserName;
  QString DocumentsDir;      // the desktop's Documents folder
  QString UserBaseDir;       // DocumentsDir + the localised folder of all users
  QString UserDir;           // UserBaseDir + UserName
  QString LastSaveDir;       // where the save dialog opens
  QString RecordingsDir;     // UserDir + localised recordings folder
  QString PersonalImagesDir; // UserDir + localised personal images folder
  QString UserSettingsDir;   // UserDir + localised settings folder
  QString AppDataDir;        // the desktop's application-data folder

  // Sets UserBaseDir, UserName, UserDir, LastSaveDir and the user's recordings, personal images
  // and settings folders (named by the three sub-folder names) below BaseDir, and creates every
  // folder that is missing. False when a folder could not be made.
  bool SetUp(const QString& BaseDir, const QString& Name, const QString& Recordings,
             const QString& Images, const QString& Settings);
};

// The folder of the program file; the shipped data (locale.db, samples) lie there.
QString ProgramDir();

// The user's Documents folder, made when missing; the home folder when the desktop has none.
QString FindDocumentsDir();

// The folder of all users under Documents and its sub-folder names (the users), sorted.
QStringList ListUserNames(const QString& BaseDir);

// Splits Text at Separator. A piece that is blank (after trimming) does not end at a separator:
// the separator is collected as an ordinary character; pieces are kept untrimmed, with the
// separator appended when KeepSeparator. A blank last piece is dropped.
QStringList SplitString(const QString& Text, QChar Separator, bool KeepSeparator);

// A tab caption: names of up to 20 characters as they are, longer ones as their first 5
// characters, "..", and their last 13.
QString ShortMapName(const QString& aMapName);

// Of a drive-qualified path into which a second drive-qualified path was pasted
// ("C:\maps\D:\x"), the part from the last drive letter on. Any other path is returned as it
// is: a colon is an ordinary character of file names here, so "/maps/a: b.nw" stays whole.
QString FixDoubledDrive(const QString& Path);

// Whether a command-line or hand-off item is an option ("/Q", "/EN" ...) rather than a path: it
// begins with "/" and has no other separator, so that "/home/me/quiz.nw" is a path, and it does
// not name an existing file.
bool IsOptionItem(const QString& Item);

// The file name of a path without its folder; both separators are accepted.
QString FileNameOnly(const QString& Path);
