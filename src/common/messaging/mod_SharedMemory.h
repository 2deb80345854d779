#pragma once

// A named block of memory shared by the processes of one user's desktop. The first process that
// asks for a name creates the block, zero-filled; every later one opens the same block, for as
// long as any process holds it (see PlatformShm.h for the system names and the lifetime rule).
//
// Two uses: raw, through GetMemPtr (event rings), and as a store for a list of strings:
//   offset 0: N, unsigned 32-bit little-endian, the number of text bytes that follow
//   offset 4: N bytes of UTF-16LE text: the mark FF FE, then each string followed by CR LF
// with N <= BufSize - 4. A never-written store has N = 0 and reads as an empty list.
//
// The block has no lock of its own for the string store; the protocols that use it decide who
// writes when. Everything read back was written by another process and is checked first.

#include <PlatformShm.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

class TSharedMemory {
public:
  // Opens or creates the block; never fails loudly: test Initialized() or GetMemPtr().
  TSharedMemory(const QString& aGUID, uint32_t aSize);
  ~TSharedMemory();
  TSharedMemory(const TSharedMemory&) = delete;
  TSharedMemory& operator=(const TSharedMemory&) = delete;

  // Stores a list of one string. An empty string is stored as the mark and one CR LF (N = 6).
  bool StoreString(const QString& S);
  // Stores a list; false, with the old contents kept, when it does not fit.
  bool StoreStrings(const QStringList& List);
  // The store as one string: its lines joined by CR LF (so every line break comes back as CR LF).
  // False only when the store is damaged (a count larger than the block) or the block is absent;
  // S is empty then.
  bool ReadString(QString& S);
  // Replaces the list by the stored lines (split at CR LF, CR or LF). False as for ReadString.
  bool ReadStrings(QStringList& List);
  // Reads the store of the block of this name and size as ReadString does, without mapping the
  // block (a receiver reads a message's text once). Returns 0 when read; ENOENT when no process
  // holds such a block; EINVAL when it is smaller than aSize; EBADMSG when its count exceeds the
  // block (logged); another errno on failure. S is empty unless read.
  static int ReadStringOf(const QString& aGUID, uint32_t aSize, QString& S);

  // Base of this process's view of the block; null when it could not be mapped.
  void* GetMemPtr() const { return FBlock.Data(); }
  // Unmaps and lets go of the block; the destructor does it too.
  void Destroy();

  const QString& GUID() const { return FGUID; }
  bool IsFirst() const { return FIsFirst; }
  bool Initialized() const { return FInitialized; }
  uint32_t BufSize() const { return FBufSize; }

  // Serialises writers of one block across processes (the event rings use it).
  bool LockExclusive() { return FBlock.LockExclusive(); }
  void Unlock() { FBlock.Unlock(); }

  // The string store encoding of a list (count not included), as StoreStrings writes it.
  static QByteArray EncodeStrings(const QStringList& List);
  // Decodes text bytes of a store: optional FF FE mark, UTF-16LE, lines split at CR LF, CR or LF;
  // a break at the very end adds no empty line. An odd trailing byte is ignored.
  static QStringList DecodeStrings(const QByteArray& Bytes);

private:
  nwplatform::TShmBlock FBlock;
  QByteArray FMStream; // scratch buffer for encoding and decoding
  QString FGUID;
  uint32_t FBufSize = 0;
  bool FIsFirst = false;
  bool FInitialized = false;
};
