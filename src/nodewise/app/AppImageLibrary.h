#pragma once

// The program's one picture library: the archive beside the program and the keyword lists in
// search order (position 0 the user's own list, position 1 the shared list in Italian or
// English). Start-up loads the shared list in the splash, the user's list after the login and
// the archive with the main window; the lists are saved when the program ends.

#include "DocumentServices.h"

#include <QString>

class TCategories;
class TClipart;

TClipart& ProgramClipart();
TCategories& ProgramCategories();

// The folder of the archive and the shared keyword lists: the program's folder, unless a program
// that drives the editor chose another before the main window was made. Choosing a folder
// forgets everything loaded from the one before.
QString ImageLibraryFolder();
void SetImageLibraryFolder(const QString& Folder);

// The files in that folder.
QString ClipartArchivePath();
QString SharedKeyListPath(bool English);

// The splash's step: the shared keyword list, English when the user interface is English. Runs
// once; later calls do nothing.
void LoadSharedKeyList();
// The login's step: the user's own list ("clipart.ini" in UserSettingsDir) at position 0, in
// place of another user's list loaded before.
void LoadUserKeyList();
// The main window's step: reads the archive index once, with readable category names in the
// language of the user interface, and makes sure both keyword lists are there (programs that
// open the window without the splash and the login).
void PrepareImageLibrary();

// Which shared list the searches use. Switching frees the list at position 1 and loads the
// other file in its place; the user's list keeps its position.
bool SearchInEnglish();
void SetSearchInEnglish(bool English);

// Writes every modified list (the end of the program). False when one could not be written.
bool SaveKeyLists();

// The image library functions every map of the program is given.
TImageLibrary ProgramImageLibrary();

// The licences and attributions of the pictures, shipped beside the program; empty when the
// file is missing.
QString ClipartCredits();
