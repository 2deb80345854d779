#pragma once

// The records of a map file (see MapFile.h for the layout around them): a node, a relation
// after its two node indexes, a table. Readers follow the version in force of the reader
// (MapStream.h) and throw TMapFileDamage on anything impossible; writers write the current
// version.

#include <QString>

#include <cstdint>

class TArrow;
class TMapFileReader;
class TMapFileWriter;
class TMapObj;
class TTable;

// The smallest number of bytes each record takes in a file of any version; the counts of a map
// are checked against them before anything is created.
inline constexpr qint64 MinNodeRecordBytes = 17 * 4;
inline constexpr qint64 MinArrowEntryBytes = 2 * 4 + 11 * 4; // the two node indexes included
inline constexpr qint64 MinTableRecordBytes = 11 * 4;

void SaveMapObjToStream(TMapFileWriter& W, const TMapObj& Obj);
// Reads a node record into a node fresh from its constructor, following the version in force.
void LoadMapObjFromStream(TMapFileReader& R, TMapObj& Obj);
// The record only; the two node indexes before it belong to the top level.
void SaveArrowToStream(TMapFileWriter& W, const TArrow& Arrow);
void LoadArrowFromStream(TMapFileReader& R, TArrow& Arrow);
void SaveTableToStream(TMapFileWriter& W, const TTable& Table);
void LoadTableFromStream(TMapFileReader& R, TTable& Table);

// Language numbers of the versions that stored the language as a number.
QString LangCodeOfNumber(std::int32_t Number);
