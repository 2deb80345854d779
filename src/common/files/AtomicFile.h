#pragma once

// Writing a file so that a crash, a full disk or a failed write never leaves it half written:
// the bytes go into a temporary file in the target's folder, which is flushed to disk and then
// renamed over the target. Readers see either the old file or the new one, never a mixture.

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

// Writes Bytes to the open temporary file; false on failure. The default writes everything at
// once; callers may pass their own to write in pieces.
using TFileBytesWriter = std::function<bool(QIODevice& File, const QByteArray& Bytes)>;

// Writes Bytes into a temporary file in the target's folder, flushes it to disk and renames it
// over FileName. On any failure the temporary file is removed, FileName is left as it was and the
// result is false.
bool WriteFileAtomically(const QString& FileName, const QByteArray& Bytes,
                         const TFileBytesWriter& Write = {});
