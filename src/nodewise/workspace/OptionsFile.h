#pragma once

// The user's preferences file: UserDir + "/Options/options.ini". Its sections and keys hold the
// preference record (TUserParams) and the recent files; the speech settings keep their own
// sections in the same file.

#include "UserParams.h"

#include <QString>

// The preferences file of the user whose folder is UserDir.
QString OptionsFileName(const QString& UserDir);

// Reads File into Params, every key defaulting to DefaultUserParams (a missing or damaged file
// gives the defaults).
void LoadUserParams(TUserParams& Params, const QString& File);

// Writes Params into File, leaving every other section as it is. False when the file could not
// be written.
bool SaveUserParams(const TUserParams& Params, const QString& File);

// The old one-digit spelling language numbers of earlier versions, as language codes; any other
// value is returned as it is.
QString UpgradeSpellLanguage(const QString& Value);
