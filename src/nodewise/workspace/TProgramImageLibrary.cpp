/*
 * Owns the picture archive and the keyword lists (TCategories) that searches go through. The
 * user's list sits at position 0 once one is loaded, and the shared list sits at SharedPosition.
 * Flags and FUserList make the start-up steps repeatable without reloading anything. SetFolder
 * clears them, so the next steps load again from the new folder. DocumentLibrary hands the archive
 * and lists to maps as one TImageLibrary.
 */
#include "TProgramImageLibrary.h"

#include "ImageLibraryServices.h"
#include "ProgramFolders.h"

#include <QDir>
#include <QFile>

// Built-in paths in map files always begin with "Clipart", whatever the language.
TProgramImageLibrary::TProgramImageLibrary() : FClipart(QStringLiteral("Clipart"), ProgramDir()) {}

QString TProgramImageLibrary::Folder() const {
  return FFolder.isEmpty() ? ProgramDir() : FFolder;
}

void TProgramImageLibrary::SetFolder(const QString& Folder) {
  FFolder = Folder;
  FArchiveLoaded = false;
  FSharedLoaded = false;
  FUserList.clear();
  // Frees from the front until no list is left, so the user's and the shared list both go.
  while (!FCategories.KeyLists.empty())
    FCategories.FreeKeyList(0);
}

QString TProgramImageLibrary::ClipartArchivePath() const {
  return Folder() + QStringLiteral("/CLIPART.BIN");
}

QString TProgramImageLibrary::SharedKeyListPath(bool English) const {
  return Folder() + (English ? QStringLiteral("/clipart-eng.ini") : QStringLiteral("/clipart.ini"));
}

void TProgramImageLibrary::LoadSharedKeyList(const QString& UiLang) {
  if (FSharedLoaded)
    return;
  FEnglish = UiLang.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0;
  FCategories.LoadKeyList(SharedPosition(), SharedKeyListPath(FEnglish));
  FSharedLoaded = true;
}

void TProgramImageLibrary::LoadUserKeyList(const QString& SettingsDir) {
  // Without a settings folder (no login yet) the lists stay as they are.
  if (SettingsDir.isEmpty())
    return;
  const QString file = QDir(SettingsDir).filePath(QStringLiteral("clipart.ini"));
  // The same user's file again: nothing is saved or reloaded.
  if (FUserList == file)
    return;
  // Only a list loaded from a file is saved and freed before the new user's list takes position 0.
  if (!FUserList.isEmpty()) {
    // Another user's list goes with what it still had to write.
    if (!FCategories.KeyLists.empty())
      FCategories.KeyLists.front()->SaveIni();
    FCategories.FreeKeyList(0);
  }
  FCategories.LoadKeyList(0, file);
  FUserList = file;
}

void TProgramImageLibrary::Prepare(const QString& UiLang, const QString& SettingsDir) {
  if (!FArchiveLoaded) {
    // Set before the read, so a missing archive is reported once and not retried on each Prepare.
    FArchiveLoaded = true;
    if (!FClipart.Load(ClipartArchivePath()))
      qWarning("nodewise: the picture library %s cannot be read; only personal pictures are "
               "offered",
               qPrintable(QDir::toNativeSeparators(ClipartArchivePath())));
    // Captions are read even when the archive failed.
    FClipart.LoadCategoryCaptions(Folder() + QStringLiteral("/clipart-categories.ini"), UiLang);
  }
  LoadSharedKeyList(UiLang);
  LoadUserKeyList(SettingsDir);
}

void TProgramImageLibrary::SetSearchInEnglish(bool English) {
  // Asking for the list already loaded does nothing; before any load it always loads.
  if (FSharedLoaded && FEnglish == English)
    return;
  // Read once, so the new file goes into the slot just freed.
  const int position = SharedPosition();
  if (FSharedLoaded)
    FCategories.FreeKeyList(position);
  FEnglish = English;
  FCategories.LoadKeyList(position, SharedKeyListPath(English));
  FSharedLoaded = true;
}

bool TProgramImageLibrary::SaveKeyLists() {
  return FCategories.SaveIni();
}

TImageLibrary TProgramImageLibrary::DocumentLibrary() {
  return MakeImageLibrary(FClipart, FCategories);
}

QString TProgramImageLibrary::ClipartCredits() const {
  QFile file(Folder() + QStringLiteral("/clipart-credits.txt"));
  if (!file.open(QIODevice::ReadOnly))
    return {};
  // At most 4 << 20 = 4,194,304 bytes are read; a longer file is cut there before UTF-8 decoding.
  return QString::fromUtf8(file.read(4 << 20));
}
