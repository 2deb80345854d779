#pragma once

// Text functions of the image library's keyword search, shared with the map document.

#include <QChar>
#include <QString>
#include <QStringList>

// Folds the accented vowels of Italian keywords onto plain letters, upper-cases and trims.
QString NormalizeKeyword(const QString& Text);

// Appends to List the words of Text. Only ASCII letters and digits make up words; any other
// character, and Separator, ends the current word. Empty words are not appended.
void SplitWords(const QString& Text, QChar Separator, QStringList& List);
