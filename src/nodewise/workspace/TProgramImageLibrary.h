#pragma once

// The program's picture library: the archive beside the program and the keyword lists in search
// order (position 0 the user's own list, position 1 the shared list in Italian or English).
// Start-up loads the shared list in the splash, the user's list after the login and the archive
// with the main window; the lists are saved when the program ends. One object per program
// context (TProgramContext.h).

#include "DocumentServices.h"
#include "TCategories.h"
#include "TClipart.h"

#include <QString>

class TProgramImageLibrary {
public:
  TProgramImageLibrary();
  TProgramImageLibrary(const TProgramImageLibrary&) = delete;
  TProgramImageLibrary& operator=(const TProgramImageLibrary&) = delete;

  TClipart& Clipart() { return FClipart; }
  TCategories& Categories() { return FCategories; }

  // The folder of the archive and the shared keyword lists: the program's folder, unless a
  // program that drives the editor chose another before the main window was made. Choosing a
  // folder forgets everything loaded from the one before.
  QString Folder() const;
  void SetFolder(const QString& Folder);

  // The files in that folder.
  QString ClipartArchivePath() const;
  QString SharedKeyListPath(bool English) const;

  // The splash's step: the shared keyword list, English when the user interface (UiLang) is
  // English. Runs once; later calls do nothing.
  void LoadSharedKeyList(const QString& UiLang);
  // The login's step: the user's own list ("clipart.ini" in SettingsDir) at position 0, in place
  // of another user's list loaded before.
  void LoadUserKeyList(const QString& SettingsDir);
  // The main window's step: reads the archive index once, with readable category names in UiLang,
  // and makes sure both keyword lists are there (programs that open the window without the
  // splash and the login).
  void Prepare(const QString& UiLang, const QString& SettingsDir);

  // Which shared list the searches use. Switching frees the list at position 1 and loads the
  // other file in its place; the user's list keeps its position.
  bool SearchInEnglish() const { return FEnglish; }
  void SetSearchInEnglish(bool English);

  // Writes every modified list (the end of the program). False when one could not be written.
  bool SaveKeyLists();

  // The image library functions every map of the program is given.
  TImageLibrary DocumentLibrary();

  // The licences and attributions of the pictures, shipped beside the program; empty when the
  // file is missing.
  QString ClipartCredits() const;

private:
  // The position of the shared list: after the user's list when there is one.
  int SharedPosition() const { return FUserList.isEmpty() ? 0 : 1; }

  TClipart FClipart;
  TCategories FCategories;
  bool FArchiveLoaded = false;
  bool FSharedLoaded = false;
  bool FEnglish = false;
  QString FUserList; // the file of the list at position 0, empty while there is none
  QString FFolder;   // empty: the program's folder
};
