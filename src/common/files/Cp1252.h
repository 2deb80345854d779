#pragma once

#include <QByteArray>
#include <QString>

// Windows-1252, the code page of files written on the original platform: old map files, INI
// files that are not UTF-8, the picture library's names and keyword lists. Qt's codecs do not
// offer it on every build, so the table is our own.
//
// The five bytes that Windows-1252 leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) decode to the
// control characters of the same number, as Windows itself does, so that every byte string
// survives a decode and encode unchanged.
QString DecodeCp1252(const QByteArray& bytes);
QString DecodeCp1252(const char* data, qsizetype size);

// Characters outside the code page become '?'.
QByteArray EncodeCp1252(const QString& text);
