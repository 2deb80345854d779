#pragma once

// The user's preferences file: UserDir + "/Options/options.ini". Its sections and keys hold the
// preference record UserParams and the recent files; the speech settings keep their own
// sections in the same file.

#include <QString>

// The preferences file of the logged-in user.
QString OptionsFileName();

// Reads the file into UserParams, every key defaulting to DefaultUserParams (a missing or
// damaged file gives the defaults).
void LoadUserParams();

// Writes UserParams into the file, leaving every other section as it is. False when the file
// could not be written.
bool SaveUserParams();

// The old one-digit spelling language numbers of earlier versions, as language codes; any other
// value is returned as it is.
QString UpgradeSpellLanguage(const QString& Value);
