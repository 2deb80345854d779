/*
 * Keeps one lazily built picture library for the process: the clipart archive, its category
 * captions and the keyword lists held by TCategories. PrepareImageLibrary loads the archive once,
 * then the shared list, then the user's list; the user's list sits at position 0 with the shared
 * one after it, and SharedPosition reads that layout from UserList. SetImageLibraryFolder drops
 * every list and clears the flags, so the next PrepareImageLibrary reloads everything from the new
 * folder.
 */
#include "AppImageLibrary.h"

#include "AppCommon.h"
#include "AppLocale.h"
#include "ImageLibraryServices.h"
#include "TCategories.h"
#include "TClipart.h"

#include <QDir>
#include <QFile>

namespace {

struct TProgramLibrary {
  // Built-in paths in map files always begin with "Clipart", whatever the language.
  TClipart Clipart{QStringLiteral("Clipart"), ProgramDir()};
  TCategories Categories;
  bool ArchiveLoaded = false;
  bool SharedLoaded = false;
  bool English = false;
  QString UserList; // the file of the list at position 0, empty while there is none
  QString Folder;   // empty: the program's folder
};

TProgramLibrary& Library() {
  static TProgramLibrary library;
  return library;
}

// The position of the shared list: after the user's list when there is one.
int SharedPosition() {
  return Library().UserList.isEmpty() ? 0 : 1;
}

} // namespace

TClipart& ProgramClipart() {
  return Library().Clipart;
}

TCategories& ProgramCategories() {
  return Library().Categories;
}

QString ImageLibraryFolder() {
  return Library().Folder.isEmpty() ? ProgramDir() : Library().Folder;
}

void SetImageLibraryFolder(const QString& Folder) {
  TProgramLibrary& l = Library();
  l.Folder = Folder;
  l.ArchiveLoaded = false;
  l.SharedLoaded = false;
  l.UserList.clear();
  // Freeing position 0 until nothing is left removes the user and shared lists alike.
  while (!l.Categories.KeyLists.empty())
    l.Categories.FreeKeyList(0);
}

QString ClipartArchivePath() {
  return ImageLibraryFolder() + QStringLiteral("/CLIPART.BIN");
}

QString SharedKeyListPath(bool English) {
  return ImageLibraryFolder() +
         (English ? QStringLiteral("/clipart-eng.ini") : QStringLiteral("/clipart.ini"));
}

void LoadSharedKeyList() {
  TProgramLibrary& l = Library();
  if (l.SharedLoaded)
    return;
  // Any letter case of "en" selects the English list.
  l.English = LocaleLang.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0;
  l.Categories.LoadKeyList(SharedPosition(), SharedKeyListPath(l.English));
  l.SharedLoaded = true;
}

void LoadUserKeyList() {
  TProgramLibrary& l = Library();
  if (UserSettingsDir.isEmpty())
    return;
  const QString file = QDir(UserSettingsDir).filePath(QStringLiteral("clipart.ini"));
  // The same file is already loaded, so repeated prepares cost nothing.
  if (l.UserList == file)
    return;
  if (!l.UserList.isEmpty()) {
    // Another user's list goes with what it still had to write.
    if (!l.Categories.KeyLists.empty())
      l.Categories.KeyLists.front()->SaveIni();
    l.Categories.FreeKeyList(0);
  }
  l.Categories.LoadKeyList(0, file);
  l.UserList = file;
}

void PrepareImageLibrary() {
  TProgramLibrary& l = Library();
  if (!l.ArchiveLoaded) {
    // Set before the load is tried, so a failing archive is not read again until the folder
    // changes.
    l.ArchiveLoaded = true;
    if (!l.Clipart.Load(ClipartArchivePath()))
      qWarning("nodewise: the picture library %s cannot be read; only personal pictures are "
               "offered",
               qPrintable(QDir::toNativeSeparators(ClipartArchivePath())));
    // Captions are read even when the archive failed.
    l.Clipart.LoadCategoryCaptions(ImageLibraryFolder() + QStringLiteral("/clipart-categories.ini"),
                                   LocaleLang);
  }
  LoadSharedKeyList();
  LoadUserKeyList();
}

bool SearchInEnglish() {
  return Library().English;
}

void SetSearchInEnglish(bool English) {
  TProgramLibrary& l = Library();
  // Nothing to do when the list in that language is loaded; otherwise the current shared list is
  // freed at its position and the other language's file takes its place, and before the first load
  // nothing is freed.
  if (l.SharedLoaded && l.English == English)
    return;
  const int position = SharedPosition();
  if (l.SharedLoaded)
    l.Categories.FreeKeyList(position);
  l.English = English;
  l.Categories.LoadKeyList(position, SharedKeyListPath(English));
  l.SharedLoaded = true;
}

bool SaveKeyLists() {
  return Library().Categories.SaveIni();
}

TImageLibrary ProgramImageLibrary() {
  return MakeImageLibrary(Library().Clipart, Library().Categories);
}

QString ClipartCredits() {
  QFile file(ImageLibraryFolder() + QStringLiteral("/clipart-credits.txt"));
  if (!file.open(QIODevice::ReadOnly))
    return {};
  // At most 4 MiB (4 << 20 bytes) is read; a missing or unreadable file gives an empty text.
  return QString::fromUtf8(file.read(4 << 20));
}
