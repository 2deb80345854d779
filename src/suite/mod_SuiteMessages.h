#pragma once

// Extended messages: a small XML document that names its sender, its type and its attachments,
// sent as the text of an ordinary protocol message; each attachment's bytes travel in a shared
// block of their own, named by a GUID that the XML lists.
//
//   <ExtendedMessage>
//     <ProtocolVersion>1</ProtocolVersion>
//     <GUID>{registry form}</GUID>
//     <SenderName>application ID</SenderName>
//     <MessageType>decimal, empty at creation</MessageType>
//     <Attachments>
//       <Attachment><Name/><Format/><GUID/><Size/></Attachment> ...
//     </Attachments>
//   </ExtendedMessage>
//
// Texts in the XML are written escaped (never in CDATA), and readers take an element's text and
// CDATA together, so any name survives the trip; characters that XML 1.0 cannot carry at all
// (control characters other than tab and line feed, unpaired surrogates, U+FFFE, U+FFFF) are
// written as U+FFFD, and a carriage return as a line feed (XML readers make it one anyway).
//
// Attachment blocks: a string attachment holds the string store of TSharedMemory (count, mark,
// text, CR LF) and its Size is the block's size (UTF-16 bytes of the text + 32); a binary one
// holds its bytes from offset 0 and Size is their exact count.
//
// Lifetime: a block lives while any message object that made it or parsed its XML holds it. The
// sender keeps its message (and so its blocks) until the receiver confirms it has read it; a
// message object that parses the XML of another process holds the blocks it names from then on,
// so they stay readable after the sender lets go. A block the sender let go of before the
// receiver parsed the XML is gone: the message fails to parse.
//
// Everything a parsed XML says comes from another process and is checked: the XML's length, the
// number of attachments, each GUID (registry form), name and format lengths, and each Size; every
// named block must exist and be at least Size bytes, and a string block's count must fit in it.
// A message that breaks any of these is refused as a whole (SetXML returns false and says why);
// nothing is ever read past a block's size.

#include <PlatformShm.h>

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <vector>

class QImage;
class QTextCursor;
class TRichEdit;
class TSharedMemory;

// Bounds on what another process's message may claim.
constexpr qsizetype SuiteMaxXMLLength = 1024 * 1024;            // characters of the XML text
constexpr int SuiteMaxAttachments = 1024;                       // attachments of one message
constexpr uint32_t SuiteMaxAttachmentSize = 256u * 1024 * 1024; // bytes of one attachment block
constexpr qsizetype SuiteMaxNameLength = 1024;                  // characters of a name or format

// Formats of attachments.
inline const QString SuiteFormat_Text = QStringLiteral("TEXT/PLAIN");
inline const QString SuiteFormat_RichText = QStringLiteral("RVF");
inline const QString SuiteFormat_Bitmap = QStringLiteral("PICTURE/BITMAP");
inline const QString SuiteFormat_Metafile = QStringLiteral("PICTURE/METAFILE");
inline const QString SuiteFormat_Icon = QStringLiteral("PICTURE/ICON");
inline const QString SuiteFormat_Png = QStringLiteral("PICTURE/PNGIMAGE");
inline const QString SuiteFormat_Jpeg = QStringLiteral("PICTURE/JPEGIMAGE");
inline const QString SuiteFormat_Gif = QStringLiteral("PICTURE/GIFIMAGE");

// One attachment and its hold on the block. A block is either made here (the sender's: mapped,
// written once) or held as another process made it (a parsed message's: held without mapping and
// read by copying, within its size).
class TCSP_Attachment {
public:
  TCSP_Attachment(const QString& aName, const QString& aFormat);
  ~TCSP_Attachment();
  TCSP_Attachment(const TCSP_Attachment&) = delete;
  TCSP_Attachment& operator=(const TCSP_Attachment&) = delete;

  const QString& Name() const { return FName; }
  const QString& Format() const { return FFormat; }
  // Registry form; empty before a block exists.
  QString GUID() const;
  uint32_t Size() const { return FSize; }
  bool HasBlock() const;

  // Makes a new block of a fresh GUID holding the bytes from offset 0; false when it cannot be
  // made (or the bytes are empty or too many).
  bool CreateBinary(const QByteArray& Bytes);
  // Makes a new block of a fresh GUID holding the text as a string store.
  bool CreateString(const QString& Text);
  // Holds the block another process made; false (errno-like reason in Error) when it is missing,
  // held by nobody, smaller than aSize or not nameable.
  bool Attach(const QUuid& aGUID, uint32_t aSize);
  // Lets go of the block.
  void Release();

  // All Size bytes of the block; empty without one.
  QByteArray Bytes() const;
  // The block read as a string store (lines joined with CR LF); false when there is no block or
  // its count does not fit in it.
  bool StoredString(QString& Text) const;
  int Error() const { return FError; }

private:
  QString FName;
  QString FFormat;
  QUuid FGUID;
  uint32_t FSize = 0;
  int FError = 0;
  std::unique_ptr<TSharedMemory> FOwn;          // made by this process
  std::unique_ptr<nwplatform::TShmBlock> FHeld; // made by another process
};

class TCSP_ExtendedMessage {
public:
  TCSP_ExtendedMessage();
  virtual ~TCSP_ExtendedMessage();
  TCSP_ExtendedMessage(const TCSP_ExtendedMessage&) = delete;
  TCSP_ExtendedMessage& operator=(const TCSP_ExtendedMessage&) = delete;

  // A fresh GUID for the message, in the document as well.
  void NewGUID();
  const QUuid& GUID() const { return FGUID; }
  QString GUIDString() const;

  int ProtocolVersion() const { return FProtVer; }
  void SetProtocolVersion(int Value);
  const QString& SenderName() const { return FSenderName; }
  void SetSenderName(const QString& Value);
  int MessageType() const { return FMessageType; }
  void SetMessageType(int Value);

  // The document's text.
  QString XML() const;
  // Parses another process's message: frees every attachment, then takes the fields and holds
  // every attachment block the XML names. False, with the message left empty (no attachments)
  // and the reason in ParseError, when the text is not such a message or breaks a bound, or a
  // block is missing or short. GUID and SenderName are the XML's once it got as far as reading
  // them (so that a failed message's sender can still be told).
  bool SetXML(const QString& Text);
  const QString& ParseError() const { return FParseError; }

  // Adds an attachment in a block of its own; null when the block cannot be made.
  TCSP_Attachment* AddAttachment(const QString& Name, const QString& Format, const QString& Text);
  TCSP_Attachment* AddAttachment(const QString& Name, const QString& Format,
                                 const QByteArray& Bytes);
  int AttachmentCount() const { return int(FAttachments.size()); }
  // Null out of range.
  TCSP_Attachment* GetAttachment(int Index) const;
  // The first attachment of that name, compared without case; null when none.
  TCSP_Attachment* GetAttachment(const QString& Name) const;

  // Takes over the source's fields (not its GUID) and holds a copy of every source attachment in
  // a block of its own, so that the copy lives on whatever the source does.
  void Assign(const TCSP_ExtendedMessage& Source);

private:
  void BuildDocument();
  void SetElementText(const char* Name, const QString& Text);
  TCSP_Attachment* Append(std::unique_ptr<TCSP_Attachment> Attachment);

  pugi::xml_document FXMLDoc;
  std::vector<std::unique_ptr<TCSP_Attachment>> FAttachments;
  int FProtVer = 1;
  QString FSenderName;
  int FMessageType = 0;
  QUuid FGUID;
  QString FParseError;
};

// Typed attachments: plain text, rich text in the rich-text component's own stream, pictures.
class TSuiteMessage : public TCSP_ExtendedMessage {
public:
  bool AddStringAttachment(const QString& Name, const QString& Text);
  // The text of the named attachment; empty when there is none or it cannot be read.
  QString GetStringAttachment(const QString& Name) const;

  // The component's whole content, in its stream format.
  bool AddRichViewAttachment(const QString& Name, const TRichEdit& Edit);
  // Only the selection of a cursor over the component's document (nothing when it has none).
  bool AddRichViewAttachment(const QString& Name, const TRichEdit& Edit,
                             const QTextCursor& Selection);
  // A rich text already in the stream format; false when the bytes are not such a stream.
  bool AddRichStreamAttachment(const QString& Name, const QByteArray& Stream);
  // Appends the named rich text to the component's content; false when there is no such
  // attachment or it is not a stream of the component (the content is left as it was).
  bool GetRichViewAttachment(const QString& Name, TRichEdit& Edit) const;

  // The picture as PNG.
  bool AddPictureAttachment(const QString& Name, const QImage& Picture);
  // The bytes of a picture file, kept as they are, with the format their content shows (BMP,
  // Windows metafile, icon, PNG, JPEG, GIF); false, and nothing attached, for anything else.
  bool AddPictureFileAttachment(const QString& Name, const QByteArray& FileBytes);
  // Decodes the named picture; false, with Picture unchanged, when there is none, its format is
  // not a picture format this program decodes (metafiles) or its bytes are not a picture.
  bool GetPictureAttachment(const QString& Name, QImage& Picture) const;

  // The picture format of a file's bytes, or empty.
  static QString PictureFormatOf(const QByteArray& FileBytes);
};
