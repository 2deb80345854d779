#pragma once

// The map file: reading every format version from 0 to 15 and writing version 15 (the versions
// and what each added: MapStream.h; the records of nodes, relations and tables: MapRecords.h).
//
// Layout (all integers little-endian; see MapStream.h for sized fields, strings and blobs):
//   magic "NWM\x1A", version byte;
//   from version 1: MapName, Author, ClassName, Date, comment count and lines;
//   node count, relation count, table count (from 13);
//   node records (topmost first); relation entries (two node indexes, then the record);
//   table records (from 13); HasStructure (from 5), Edited (from 10), reading-order entries
//   (from 5: item, type, and level from 6).
//
// Loading builds the content into a fresh situation and hands it over only when the whole file
// was read, so a damaged file never leaves a half-built map that looks good. Saving writes a
// temporary file beside the target, flushes it to disk and renames it over the target
// (AtomicFile.h), so a crash or a full disk never destroys the map that was there.

#include "MapTypes.h"

#include <QByteArray>
#include <QString>

class TSituation;

// Results of CheckMapFile.
enum : int {
  cmfReadable = 0,     // starts with the magic and a version this program reads
  cmfNotAMapFile = 1,  // missing, unreadable, or without the magic
  cmfNewerVersion = 2, // written by a newer program
};

// Looks at the first five bytes only; never throws.
int CheckMapFile(const QString& FileName);

// What a load found.
struct TMapFileStatus {
  enum TError {
    feNone,
    feMissing,      // no such file
    feCannotOpen,   // the file exists but cannot be read
    feNotAMapFile,  // wrong magic
    feNewerVersion, // version byte above the current one
    feDamaged,      // an inconsistency at Offset
  };
  TError Error = feNone;
  int Version = -1;   // the file's version byte; -1 when not reached
  qint64 Offset = -1; // where the damage was found
  QString Reason;     // one line for the user; empty on success

  bool Ok() const { return Error == feNone; }
};

// ---- Whole maps ----

// The file image of a situation and the map properties (version 15). The reading order's indexes
// are recomputed from its identities first.
QByteArray SaveSituationToBytes(TSituation& Sit, const TMapProperties& Props);

// Reads a map file image into Sit. On success Sit's nodes, relations and tables are replaced by
// the file's, the reading order entries are appended (the caller loads into a new map), the four
// properties are set and the comment lines appended to Props. On failure Sit is left without
// nodes, relations and tables, and Props is untouched.
TMapFileStatus LoadSituationFromBytes(const QByteArray& Bytes, TSituation& Sit,
                                      TMapProperties& Props);
TMapFileStatus LoadSituationFromFile(const QString& FileName, TSituation& Sit,
                                     TMapProperties& Props);
// False when the file could not be written; the file that was there is then untouched.
bool SaveSituationToFile(const QString& FileName, TSituation& Sit, const TMapProperties& Props);
