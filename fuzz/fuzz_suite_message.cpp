// Feeds arbitrary bytes to the reader of extended messages, as a receiver meets them: the XML
// text of a message, and the bytes of an attachment block that a message names.
//
// Input: the first byte chooses the attachment's format (text, rich text, each picture format);
// the next two bytes (little-endian) give the length L of the block part, taken modulo what is
// left; the next L bytes fill an attachment block of L bytes; the rest is read as the XML of a
// message, in which "@G" stands for the block's GUID and "@S" for its size. The XML is then
// read a second time with the block named in an attachment of the chosen format, so that fuzzed
// block bytes reach every typed getter. A message that is taken must list nothing beyond the
// bounds, and an attachment must never give more bytes than its size.
#include "TRichEdit.h"
#include "mod_CSP_Events.h"
#include "mod_SharedMemory.h"
#include "mod_SuiteMessages.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QUuid>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void EnsureApplication() {
  // QTextDocument and the picture decoders want a GUI application; one for the whole run.
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_suite_message";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
}

const QString Formats[] = {SuiteFormat_Text, SuiteFormat_RichText, SuiteFormat_Png,
                           SuiteFormat_Jpeg, SuiteFormat_Gif,      SuiteFormat_Bitmap,
                           SuiteFormat_Icon, SuiteFormat_Metafile};

void Exercise(const TSuiteMessage& Msg) {
  if (Msg.AttachmentCount() > SuiteMaxAttachments)
    std::abort();
  for (int i = 0; i < Msg.AttachmentCount(); ++i) {
    const TCSP_Attachment* a = Msg.GetAttachment(i);
    if (a->Size() == 0 || a->Size() > SuiteMaxAttachmentSize)
      std::abort();
    if (a->Name().size() > SuiteMaxNameLength || a->Format().size() > SuiteMaxNameLength)
      std::abort();
    if (a->Bytes().size() > qsizetype(a->Size()))
      std::abort();
    (void)Msg.GetStringAttachment(a->Name());
    TRichEdit edit;
    Msg.GetRichViewAttachment(a->Name(), edit);
    QImage picture;
    Msg.GetPictureAttachment(a->Name(), picture);
  }
  (void)Msg.XML();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  qInstallMessageHandler(Quiet);
  EnsureApplication();
  if (Size < 3)
    return 0;
  const QString format = Formats[Data[0] % (sizeof Formats / sizeof Formats[0])];
  size_t rest = Size - 3;
  const size_t blockLength = rest == 0 ? 0 : (size_t(Data[1]) | size_t(Data[2]) << 8) % (rest + 1);
  const uint8_t* blockBytes = Data + 3;
  const QString xml = QString::fromUtf8(reinterpret_cast<const char*>(blockBytes + blockLength),
                                        qsizetype(rest - blockLength));

  std::unique_ptr<TSharedMemory> block;
  const QString guid = CSP_GUIDString(QUuid::createUuid());
  if (blockLength > 0) {
    block = std::make_unique<TSharedMemory>(guid, uint32_t(blockLength));
    if (block->Initialized())
      std::memcpy(block->GetMemPtr(), blockBytes, blockLength);
  }
  QString named = xml;
  named.replace(QStringLiteral("@G"), guid)
      .replace(QStringLiteral("@S"), QString::number(blockLength));
  TSuiteMessage msg;
  if (msg.SetXML(named))
    Exercise(msg);

  const QString typed =
      QStringLiteral("<ExtendedMessage><GUID>%1</GUID><Attachments><Attachment><Name>a</Name>"
                     "<Format>%2</Format><GUID>%1</GUID><Size>%3</Size></Attachment>"
                     "</Attachments></ExtendedMessage>")
          .arg(guid, format)
          .arg(blockLength);
  TSuiteMessage typedMsg;
  if (typedMsg.SetXML(typed))
    Exercise(typedMsg);
  return 0;
}
