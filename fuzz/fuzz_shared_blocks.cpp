// Feeds arbitrary bytes to what a process reads from memory that another process wrote: a string
// store (the text of a message) and a receiver's event ring, with its indexes, flags, sizes and
// the GUIDs its records name. Everything runs on this thread: the ring is read with PollQueue,
// the step the polling thread takes, and each record goes through Idle and HandleMessage.
//
// Input: two bytes (little-endian) give the length L of the string store part, taken modulo
// what is left; the next L bytes are a whole string store block of L bytes (count and text); the
// rest is laid over the receiver's 6476-byte ring (the part not given stays zero). A record
// whose HasText is set and whose first padding byte is odd names the string store block (with
// the block's real size when the second padding byte is odd too), so that the receiver reads
// fuzzed text through its own path. The store is also read as a receiver reads a message's text,
// through the block's descriptor, and must give what the mapped read gives.
#include <mod_CSP_Events.h>
#include <mod_CSP_Protocol.h>
#include <mod_SharedMemory.h>

#include <QByteArray>
#include <QStringList>
#include <QUuid>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void CheckDecoder(const QByteArray& text) {
  const QStringList lines = TSharedMemory::DecodeStrings(text);
  for (const QString& line : lines)
    if (line.contains(u'\r') || line.contains(u'\n'))
      std::abort(); // lines are split at every break
  // What the decoder gives, the encoder writes so that it decodes to the same list.
  if (TSharedMemory::DecodeStrings(TSharedMemory::EncodeStrings(lines)) != lines)
    std::abort();
}

void CheckStore(TSharedMemory& store, const QByteArray& bytes) {
  if (!store.Initialized())
    return;
  std::memcpy(store.GetMemPtr(), bytes.constData(), size_t(bytes.size()));
  QStringList lines;
  const bool ok = store.ReadStrings(lines);
  if (bytes.size() < 4) {
    if (ok)
      std::abort(); // no room even for the count
    return;
  }
  uint32_t n;
  std::memcpy(&n, bytes.constData(), 4);
  if (ok != (n <= uint32_t(bytes.size()) - 4))
    std::abort(); // a count beyond the block is refused, any other is read
  if (ok && lines != TSharedMemory::DecodeStrings(bytes.mid(4, qsizetype(n))))
    std::abort();
  if (!ok && !lines.isEmpty())
    std::abort();
  QString text = QStringLiteral("stale");
  if (store.ReadString(text) != ok || text != lines.join(QStringLiteral("\r\n")))
    std::abort();
  // A receiver reads a message's text through the block's descriptor instead: the same text, or
  // none when the mapped read refuses the block.
  QString viaDescriptor = QStringLiteral("stale");
  const int error = TSharedMemory::ReadStringOf(store.GUID(), store.BufSize(), viaDescriptor);
  if ((error == 0) != ok || (ok ? viaDescriptor != text : !viaDescriptor.isEmpty()))
    std::abort();
}

void CheckRing(const QByteArray& ringBytes, const QUuid& storeGuid, uint32_t storeSize) {
  TCSP_EventReceiver receiver(QUuid::createUuid());
  TCSP_Queue* q = receiver.Queue();
  if (!q)
    return;
  std::memcpy(q, ringBytes.constData(), size_t(qMin<qsizetype>(ringBytes.size(), CSP_QueueSize)));
  const TCSP_WireGUID storeWire = CSP_ToWire(storeGuid);
  for (TCSP_EventMessage& m : q->Msg)
    if (m.HasText && (m.Padding[0] & 1)) {
      m.TextGUID = storeWire;
      if (m.Padding[1] & 1)
        m.TextSize = storeSize; // the size the block really has, most of the time
    }

  int delivered = 0;
  receiver.OnReceivedMessage = [&](const QUuid&, uint32_t, uint32_t, const QString& text) {
    ++delivered;
    // A server reads a connect string out of such a text.
    QString name, version;
    CSP_ParseConnectString(text, name, version);
  };
  (void)receiver.GetLoad();
  const int taken = receiver.PollQueue();
  if (taken < 0 || taken > CSP_QueueMax || delivered > taken)
    std::abort();
  // Whatever it held, the ring is left empty and sound for the next poster.
  const TCSP_Load after = receiver.GetLoad();
  if (after.First != after.Last || after.First < 0 || after.First > CSP_QueueMax)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every dropped record says so in the log; thousands of lines a second help nobody here.
  qInstallMessageHandler(Quiet);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  const QByteArray input(reinterpret_cast<const char*>(data) + 2, qsizetype(size - 2));
  const qsizetype storeLen = qsizetype(data[0] | (data[1] << 8)) % (input.size() + 1);
  const QByteArray storeBytes = input.left(storeLen);
  const QByteArray ringBytes = input.mid(storeLen);

  if (storeBytes.size() >= 4)
    CheckDecoder(storeBytes.mid(4));

  const QUuid storeGuid = QUuid::createUuid();
  // A block of 0 bytes cannot be made; the text then names a block that does not exist.
  TSharedMemory store(CSP_GUIDString(storeGuid), uint32_t(storeBytes.size()));
  CheckStore(store, storeBytes);
  CheckRing(ringBytes, storeGuid, uint32_t(storeBytes.size()));
  return 0;
}
