#include "AtomicFile.h"

#include <QSaveFile>

bool WriteFileAtomically(const QString& FileName, const QByteArray& Bytes,
                         const TFileBytesWriter& Write) {
  // QSaveFile writes beside the target, syncs to disk on commit and renames over the target;
  // anything short of a full commit leaves the target alone.
  QSaveFile file(FileName);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  const bool written = Write ? Write(file, Bytes) : file.write(Bytes) == qint64(Bytes.size());
  if (!written) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}
