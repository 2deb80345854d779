/*
 * Builds and reads the XML of extended messages between suite applications, whose payloads travel
 * in named shared-memory blocks. A TCSP_Attachment either owns a fresh block it created (FOwn) or
 * opens one another process holds, by GUID and size (FHeld). TCSP_ExtendedMessage keeps a pugixml
 * document in step with its fields and adds an Attachment element for each attachment it takes.
 * SetXML checks an incoming document completely, opening every block, before it replaces the
 * message's document and attachments. TSuiteMessage layers text, rich-text and picture helpers
 * over AddAttachment and GetAttachment.
 */
#include "mod_SuiteMessages.h"

#include "RichContent.h"
#include "TRichEdit.h"
#include "mod_CSP_Events.h"
#include "mod_SharedMemory.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <map>

namespace {

// Length of the little-endian byte count that opens a string store, as StoredString reads it back.
constexpr uint32_t StoreCountSize = 4;
// A fresh GUID that names a block somebody already holds is drawn again, a few times at most.
constexpr int FreshGUIDTries = 4;

// Makes text fit for XML 1.0, so that the XML saved by XML() can be parsed again. Control
// characters other than tab and LF, U+FFFE, U+FFFF and unpaired surrogates become U+FFFD. For
// example "a\r\nb" followed by U+0001 becomes "a\nb" followed by U+FFFD.
QByteArray ToXMLText(const QString& Text) {
  QString clean;
  clean.reserve(Text.size());
  for (qsizetype i = 0; i < Text.size(); ++i) {
    const QChar c = Text[i];
    const char16_t u = c.unicode();
    if (u == u'\r') {
      // CR LF and a lone CR both become the line feed an XML reader would make of them.
      if (i + 1 < Text.size() && Text[i + 1] == u'\n')
        continue;
      clean += u'\n';
    } else if ((u < 0x20 && u != u'\t' && u != u'\n') || u == 0xFFFE || u == 0xFFFF) {
      clean += QChar(0xFFFD);
    } else if (c.isHighSurrogate() && i + 1 < Text.size() && Text[i + 1].isLowSurrogate()) {
      clean += c;
      clean += Text[++i];
    } else if (c.isSurrogate()) {
      clean += QChar(0xFFFD);
    } else {
      clean += c;
    }
  }
  return clean.toUtf8();
}

// The text and CDATA of an element together, as one string.
QString ElementText(const pugi::xml_node& Parent, const char* Name) {
  QByteArray text;
  for (pugi::xml_node n = Parent.child(Name).first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
      text += n.value();
  // Not trimmed here: callers trim GUIDs, counts and formats but keep names exactly as sent.
  return QString::fromUtf8(text);
}

// A GUID exactly in registry form (braces, 8-4-4-4-12 hexadecimal digits, either case).
bool ParseRegistryGUID(const QString& Text, QUuid& GUID) {
  static const QRegularExpression form(QStringLiteral(
      "^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
  if (!form.match(Text).hasMatch())
    return false;
  GUID = QUuid::fromString(Text);
  // A GUID that QUuid reads as null is rejected as well.
  return !GUID.isNull();
}

// A decimal count without sign or blanks around it, at most Max.
bool ParseCount(const QString& Text, uint64_t Max, uint64_t& Value) {
  // A uint64 has at most 20 digits, so longer text fails early; toULongLong reports overflow
  // through ok. "007" gives 7, while "+7" and " 7" fail.
  if (Text.isEmpty() || Text.size() > 20)
    return false;
  for (const QChar c : Text)
    if (c < u'0' || c > u'9')
      return false;
  bool ok = false;
  Value = Text.toULongLong(&ok);
  return ok && Value <= Max;
}

// A new block under a fresh GUID that nobody holds yet.
std::unique_ptr<TSharedMemory> FreshBlock(uint32_t Size, QUuid& GUID) {
  // IsFirst tells whether this call created the block. A name somebody already holds means a new
  // GUID is drawn. After FreshGUIDTries misses, GUID is left null and null is returned.
  for (int i = 0; i < FreshGUIDTries; ++i) {
    GUID = QUuid::createUuid();
    auto block = std::make_unique<TSharedMemory>(CSP_GUIDString(GUID), Size);
    if (block->Initialized() && block->IsFirst())
      return block;
  }
  GUID = QUuid();
  return nullptr;
}

// Rewrites style numbers through Map, and numbers outside it become 0: with Map {2,0}, style 1
// becomes 0 and style 5 becomes 0. Table cells are handled recursively, and only text runs carry a
// style.
void RemapStyles(TRichFlow& Flow, const std::vector<int>& Map) {
  const auto remap = [&](int& StyleNo) {
    StyleNo = StyleNo >= 0 && size_t(StyleNo) < Map.size() ? Map[size_t(StyleNo)] : 0;
  };
  for (TRichBlock& b : Flow) {
    if (b.Table) {
      for (TRichFlow& cell : b.Table->Cells)
        RemapStyles(cell, Map);
      continue;
    }
    remap(b.Paragraph.StyleNo);
    for (TRichRun& r : b.Paragraph.Runs)
      if (r.Kind == TRichRun::rkText)
        remap(r.StyleNo);
  }
}

// Paragraphs without runs count as empty, so a document of blank lines is empty too.
bool IsEmptyContent(const TRichContent& Content) {
  for (const TRichBlock& b : Content.Body)
    if (b.Table || !b.Paragraph.Runs.empty())
      return false;
  return true;
}

// Gives the Qt image-reader name for a suite picture format.
const char* ImageFormatName(const QString& Format) {
  if (Format == SuiteFormat_Png)
    return "PNG";
  if (Format == SuiteFormat_Jpeg)
    return "JPEG";
  if (Format == SuiteFormat_Gif)
    return "GIF";
  if (Format == SuiteFormat_Bitmap)
    return "BMP";
  if (Format == SuiteFormat_Icon)
    return "ICO";
  return nullptr; // metafiles and anything else: not decoded here
}

} // namespace

// ---- TCSP_Attachment ----

TCSP_Attachment::TCSP_Attachment(const QString& aName, const QString& aFormat)
    : FName(aName), FFormat(aFormat) {}

TCSP_Attachment::~TCSP_Attachment() {
  Release();
}

// Empty before any block was made, and after a creation that failed.
QString TCSP_Attachment::GUID() const {
  return FGUID.isNull() ? QString() : CSP_GUIDString(FGUID);
}

bool TCSP_Attachment::HasBlock() const {
  return FOwn || FHeld;
}

// FGUID and FSize are left as they were; only the block is let go.
void TCSP_Attachment::Release() {
  FOwn.reset();
  FHeld.reset();
}

bool TCSP_Attachment::CreateBinary(const QByteArray& Bytes) {
  Release();
  if (Bytes.isEmpty() || quint64(Bytes.size()) > SuiteMaxAttachmentSize) {
    FError = EINVAL;
    return false;
  }
  FSize = uint32_t(Bytes.size());
  // FreshBlock also sets FGUID, to the block's name or to null on failure.
  FOwn = FreshBlock(FSize, FGUID);
  if (!FOwn) {
    FError = EIO;
    FSize = 0;
    return false;
  }
  std::memcpy(FOwn->GetMemPtr(), Bytes.constData(), size_t(Bytes.size()));
  return true;
}

bool TCSP_Attachment::CreateString(const QString& Text) {
  Release();
  // Two bytes per UTF-16 unit plus 32, so a 10-character text asks for a 52-byte block.
  const quint64 size = quint64(Text.size()) * 2 + 32;
  if (size > SuiteMaxAttachmentSize) {
    FError = EINVAL;
    return false;
  }
  FSize = uint32_t(size);
  FOwn = FreshBlock(FSize, FGUID);
  // A block whose store failed is dropped, so HasBlock stays false.
  if (!FOwn || !FOwn->StoreString(Text)) {
    FOwn.reset();
    FError = EIO;
    FSize = 0;
    return false;
  }
  return true;
}

bool TCSP_Attachment::Attach(const QUuid& aGUID, uint32_t aSize) {
  Release();
  // The GUID and size are kept even when the checks below fail.
  FGUID = aGUID;
  FSize = aSize;
  if (aGUID.isNull() || aSize == 0 || aSize > SuiteMaxAttachmentSize) {
    FError = EINVAL;
    return false;
  }
  auto block = std::make_unique<nwplatform::TShmBlock>();
  if (!block->OpenExisting(CSP_GUIDString(aGUID), aSize)) {
    // The block's own error code, else EIO. SetXML reports EINVAL as a block shorter than the size
    // asked for.
    FError = block->Error() != 0 ? block->Error() : EIO;
    return false;
  }
  FHeld = std::move(block);
  FError = 0;
  return true;
}

// An owned block is copied straight from memory; a held one goes through Read. A failed read gives
// an empty array.
QByteArray TCSP_Attachment::Bytes() const {
  if (FOwn)
    return QByteArray(static_cast<const char*>(FOwn->GetMemPtr()), qsizetype(FSize));
  if (!FHeld)
    return {};
  QByteArray bytes(qsizetype(FSize), Qt::Uninitialized);
  if (!FHeld->Read(0, bytes.data(), FSize))
    return {};
  return bytes;
}

bool TCSP_Attachment::StoredString(QString& Text) const {
  Text.clear();
  // Checked first so that FSize - StoreCountSize below cannot wrap.
  if (FSize < StoreCountSize)
    return false;
  if (FOwn)
    return FOwn->ReadString(Text);
  if (!FHeld)
    return false;
  uint32_t n = 0;
  if (!FHeld->Read(0, &n, StoreCountSize))
    return false;
  n = qFromLittleEndian(n);
  // The count must fit in the block after the prefix: in a 52-byte block, n can be at most 48.
  if (n > FSize - StoreCountSize)
    return false;
  QByteArray bytes(qsizetype(n), Qt::Uninitialized);
  if (!FHeld->Read(StoreCountSize, bytes.data(), n))
    return false;
  // Stored strings are joined with CRLF into one text.
  Text = TSharedMemory::DecodeStrings(bytes).join(QStringLiteral("\r\n"));
  return true;
}

// ---- TCSP_ExtendedMessage ----

TCSP_ExtendedMessage::TCSP_ExtendedMessage() : FGUID(QUuid::createUuid()) {
  // Runs after FGUID is set, so the GUID element holds the fresh value.
  BuildDocument();
}

TCSP_ExtendedMessage::~TCSP_ExtendedMessage() = default;

QString TCSP_ExtendedMessage::GUIDString() const {
  return CSP_GUIDString(FGUID);
}

// Rebuilds the document from the fields. MessageType stays empty while it is 0, and Attachments
// comes last, which is where SetElementText expects it.
void TCSP_ExtendedMessage::BuildDocument() {
  FXMLDoc.reset();
  pugi::xml_node root = FXMLDoc.append_child("ExtendedMessage");
  root.append_child("ProtocolVersion").text().set(ToXMLText(QString::number(FProtVer)).constData());
  root.append_child("GUID").text().set(ToXMLText(GUIDString()).constData());
  root.append_child("SenderName").text().set(ToXMLText(FSenderName).constData());
  pugi::xml_node type = root.append_child("MessageType");
  if (FMessageType != 0)
    type.text().set(FMessageType);
  root.append_child("Attachments");
}

void TCSP_ExtendedMessage::SetElementText(const char* Name, const QString& Text) {
  pugi::xml_node root = FXMLDoc.child("ExtendedMessage");
  pugi::xml_node node = root.child(Name);
  // A parsed message may lack the element, or the attachment list it goes before.
  if (!node && root.child("Attachments"))
    node = root.insert_child_before(Name, root.child("Attachments"));
  else if (!node)
    node = root.append_child(Name);
  // One text child, whatever the element held before.
  while (node.first_child())
    node.remove_child(node.first_child());
  node.text().set(ToXMLText(Text).constData());
}

void TCSP_ExtendedMessage::NewGUID() {
  FGUID = QUuid::createUuid();
  SetElementText("GUID", GUIDString());
}

void TCSP_ExtendedMessage::SetProtocolVersion(int Value) {
  FProtVer = Value;
  SetElementText("ProtocolVersion", QString::number(Value));
}

void TCSP_ExtendedMessage::SetSenderName(const QString& Value) {
  FSenderName = Value;
  SetElementText("SenderName", Value);
}

void TCSP_ExtendedMessage::SetMessageType(int Value) {
  FMessageType = Value;
  SetElementText("MessageType", QString::number(Value));
}

// Collects pugixml's output in a QByteArray, indented by two spaces, and decodes it as UTF-8.
QString TCSP_ExtendedMessage::XML() const {
  struct TWriter : pugi::xml_writer {
    QByteArray Out;
    void write(const void* Data, size_t Size) override {
      Out.append(static_cast<const char*>(Data), qsizetype(Size));
    }
  } writer;
  FXMLDoc.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
  return QString::fromUtf8(writer.Out);
}

// The entry records the attachment's GUID and Size as they are now, and later changes to the
// attachment do not reach it. The message takes ownership, and the returned pointer lives as long
// as the message keeps the attachment.
TCSP_Attachment* TCSP_ExtendedMessage::Append(std::unique_ptr<TCSP_Attachment> Attachment) {
  pugi::xml_node list = FXMLDoc.child("ExtendedMessage").child("Attachments");
  if (!list)
    list = FXMLDoc.child("ExtendedMessage").append_child("Attachments");
  pugi::xml_node item = list.append_child("Attachment");
  item.append_child("Name").text().set(ToXMLText(Attachment->Name()).constData());
  item.append_child("Format").text().set(ToXMLText(Attachment->Format()).constData());
  item.append_child("GUID").text().set(ToXMLText(Attachment->GUID()).constData());
  item.append_child("Size").text().set(static_cast<unsigned long long>(Attachment->Size()));
  FAttachments.push_back(std::move(Attachment));
  return FAttachments.back().get();
}

TCSP_Attachment* TCSP_ExtendedMessage::AddAttachment(const QString& Name, const QString& Format,
                                                     const QString& Text) {
  auto a = std::make_unique<TCSP_Attachment>(Name, Format);
  // The count is checked first, so no block is made when the message is full. The limit applies to
  // both overloads.
  if (FAttachments.size() >= size_t(SuiteMaxAttachments) || !a->CreateString(Text))
    return nullptr;
  return Append(std::move(a));
}

TCSP_Attachment* TCSP_ExtendedMessage::AddAttachment(const QString& Name, const QString& Format,
                                                     const QByteArray& Bytes) {
  auto a = std::make_unique<TCSP_Attachment>(Name, Format);
  if (FAttachments.size() >= size_t(SuiteMaxAttachments) || !a->CreateBinary(Bytes))
    return nullptr;
  return Append(std::move(a));
}

TCSP_Attachment* TCSP_ExtendedMessage::GetAttachment(int Index) const {
  if (Index < 0 || size_t(Index) >= FAttachments.size())
    return nullptr;
  return FAttachments[size_t(Index)].get();
}

TCSP_Attachment* TCSP_ExtendedMessage::GetAttachment(const QString& Name) const {
  for (const auto& a : FAttachments)
    if (a->Name().compare(Name, Qt::CaseInsensitive) == 0)
      return a.get();
  return nullptr;
}

// On failure the document, version and type stay as they were, but the attachments are gone. The
// GUID and sender also change once they have been read.
bool TCSP_ExtendedMessage::SetXML(const QString& Text) {
  FAttachments.clear();
  FParseError.clear();
  const auto fail = [this](const QString& Why) {
    FAttachments.clear();
    FParseError = Why;
    return false;
  };
  // Counted in UTF-16 units, before any parsing.
  if (Text.size() > SuiteMaxXMLLength)
    return fail(QStringLiteral("the XML is longer than %1 characters").arg(SuiteMaxXMLLength));
  pugi::xml_document doc;
  const QByteArray utf8 = Text.toUtf8();
  const pugi::xml_parse_result parsed = doc.load_buffer(utf8.constData(), size_t(utf8.size()),
                                                        pugi::parse_default, pugi::encoding_utf8);
  if (!parsed)
    return fail(
        QStringLiteral("the XML cannot be read: %1").arg(QLatin1String(parsed.description())));
  const pugi::xml_node root = doc.child("ExtendedMessage");
  // A document with another top-level element first is refused as well.
  if (!root || doc.first_child() != root)
    return fail(QStringLiteral("the root element is not ExtendedMessage"));

  QUuid guid;
  const QString guidText = ElementText(root, "GUID").trimmed();
  if (!ParseRegistryGUID(guidText, guid))
    return fail(QStringLiteral("the message GUID is not a GUID in registry form"));
  const QString sender = ElementText(root, "SenderName");
  if (sender.size() > SuiteMaxNameLength)
    return fail(QStringLiteral("the sender name is too long"));
  // Known from here on even when the message fails, so that its sender can be told.
  FGUID = guid;
  FSenderName = sender;
  bool ok = false;
  // A missing or non-numeric version reads as 1, and a missing type as 0.
  int version = ElementText(root, "ProtocolVersion").trimmed().toInt(&ok);
  if (!ok)
    version = 1;
  int type = ElementText(root, "MessageType").trimmed().toInt(&ok);
  if (!ok)
    type = 0;

  std::vector<std::unique_ptr<TCSP_Attachment>> attachments;
  int count = 0;
  for (pugi::xml_node item : root.child("Attachments").children("Attachment")) {
    // Counted before the check, so the error messages number attachments from 1.
    if (++count > SuiteMaxAttachments)
      return fail(QStringLiteral("more than %1 attachments").arg(SuiteMaxAttachments));
    const QString name = ElementText(item, "Name");
    const QString format = ElementText(item, "Format").trimmed();
    if (name.size() > SuiteMaxNameLength || format.size() > SuiteMaxNameLength)
      return fail(QStringLiteral("attachment %1: its name or format is too long").arg(count));
    QUuid blockGUID;
    if (!ParseRegistryGUID(ElementText(item, "GUID").trimmed(), blockGUID))
      return fail(
          QStringLiteral("attachment %1: its GUID is not a GUID in registry form").arg(count));
    uint64_t size = 0;
    // ParseCount accepts 0, so an empty block is refused here.
    if (!ParseCount(ElementText(item, "Size").trimmed(), SuiteMaxAttachmentSize, size) || size == 0)
      return fail(QStringLiteral("attachment %1: its size is not a count from 1 to %2 bytes")
                      .arg(count)
                      .arg(SuiteMaxAttachmentSize));
    auto a = std::make_unique<TCSP_Attachment>(name, format);
    if (!a->Attach(blockGUID, uint32_t(size)))
      return fail(QStringLiteral("attachment %1 (%2): block %3 of %4 bytes %5")
                      .arg(count)
                      .arg(name, CSP_GUIDString(blockGUID))
                      .arg(size)
                      .arg(a->Error() == EINVAL ? QStringLiteral("is shorter than that")
                                                : QStringLiteral("is missing")));
    // A text block's count is checked now, so GetStringAttachment cannot fail later on a bad
    // count.
    if (format == SuiteFormat_Text) {
      QString check;
      if (!a->StoredString(check))
        return fail(QStringLiteral("attachment %1 (%2): its text count does not fit its block")
                        .arg(count)
                        .arg(name));
    }
    attachments.push_back(std::move(a));
  }

  // Everything checked: take it over.
  FXMLDoc.reset(doc);
  FAttachments = std::move(attachments);
  FProtVer = version;
  FMessageType = type;
  return true;
}

// Copies the fields but keeps this message's own GUID. Each attachment gets a new owned block
// under a fresh GUID; one whose bytes cannot be read is left out.
void TCSP_ExtendedMessage::Assign(const TCSP_ExtendedMessage& Source) {
  FAttachments.clear();
  FProtVer = Source.FProtVer;
  FSenderName = Source.FSenderName;
  FMessageType = Source.FMessageType;
  BuildDocument();
  // A type that was not a number stays 0 in the field, so its text is carried over as it was.
  if (FMessageType == 0)
    SetElementText("MessageType",
                   ElementText(Source.FXMLDoc.child("ExtendedMessage"), "MessageType"));
  for (const auto& a : Source.FAttachments) {
    // The block's bytes as they are: a string store stays a string store of the same size.
    const QByteArray bytes = a->Bytes();
    if (!bytes.isEmpty())
      AddAttachment(a->Name(), a->Format(), bytes);
  }
}

// ---- TSuiteMessage ----

bool TSuiteMessage::AddStringAttachment(const QString& Name, const QString& Text) {
  return AddAttachment(Name, SuiteFormat_Text, Text) != nullptr;
}

// A missing attachment, or one whose text cannot be read, gives an empty string, the same as an
// empty stored text.
QString TSuiteMessage::GetStringAttachment(const QString& Name) const {
  QString text;
  if (const TCSP_Attachment* a = GetAttachment(Name))
    a->StoredString(text);
  return text;
}

bool TSuiteMessage::AddRichViewAttachment(const QString& Name, const TRichEdit& Edit) {
  return AddAttachment(Name, SuiteFormat_RichText, Edit.SaveStream()) != nullptr;
}

bool TSuiteMessage::AddRichViewAttachment(const QString& Name, const TRichEdit& Edit,
                                          const QTextCursor& Selection) {
  // The selection must belong to Edit's own document.
  if (!Selection.hasSelection() || Selection.document() != Edit.Document())
    return false;
  // A component of the same styles takes the selected piece; the pictures' bytes are resources
  // of the source document and go along.
  TRichEdit piece;
  piece.MakeFromRuns(Edit.Styles(), {});
  QTextCursor cursor(piece.Document());
  cursor.insertFragment(Selection.selection());
  for (QTextBlock b = piece.Document()->begin(); b.isValid(); b = b.next())
    for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (!format.isImageFormat())
        continue;
      // Images are referred to by name, so each resource is copied under that same URL.
      const QUrl url(format.toImageFormat().name());
      piece.Document()->addResource(QTextDocument::ImageResource, url,
                                    Edit.Document()->resource(QTextDocument::ImageResource, url));
    }
  return AddAttachment(Name, SuiteFormat_RichText, piece.SaveStream()) != nullptr;
}

bool TSuiteMessage::AddRichStreamAttachment(const QString& Name, const QByteArray& Stream) {
  TRichContent content;
  // The stream is only checked here; it is stored unchanged.
  if (!ReadRichStream(Stream, content))
    return false;
  return AddAttachment(Name, SuiteFormat_RichText, Stream) != nullptr;
}

// Appends the attachment's content to Edit's. An empty or unreadable Edit is replaced outright.
// Otherwise styles are merged: with Edit styles [A,B] and added styles [B,C], the map is {1,2} and
// the styles become [A,B,C].
bool TSuiteMessage::GetRichViewAttachment(const QString& Name, TRichEdit& Edit) const {
  const TCSP_Attachment* a = GetAttachment(Name);
  if (!a)
    return false;
  TRichContent added;
  if (!ReadRichStream(a->Bytes(), added))
    return false;
  TRichContent content;
  if (!ReadRichStream(Edit.SaveStream(), content) || IsEmptyContent(content))
    return Edit.LoadStream(WriteRichStream(added));
  // The added text's styles join the component's list (an equal style is shared).
  std::vector<int> map;
  for (const TRichTextStyle& s : added.Styles) {
    const auto found = std::find(content.Styles.begin(), content.Styles.end(), s);
    if (found != content.Styles.end()) {
      map.push_back(int(found - content.Styles.begin()));
    } else {
      content.Styles.push_back(s);
      map.push_back(int(content.Styles.size()) - 1);
    }
  }
  RemapStyles(added.Body, map);
  for (TRichBlock& b : added.Body)
    content.Body.push_back(std::move(b));
  // Kept so that Edit returns to its former content when loading the merged stream fails.
  const QByteArray before = Edit.SaveStream();
  if (Edit.LoadStream(WriteRichStream(content)))
    return true;
  Edit.LoadStream(before);
  return false;
}

bool TSuiteMessage::AddPictureAttachment(const QString& Name, const QImage& Picture) {
  if (Picture.isNull())
    return false;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Always encoded as PNG in memory, whatever the image's source.
  if (!Picture.save(&buffer, "PNG"))
    return false;
  return AddAttachment(Name, SuiteFormat_Png, bytes) != nullptr;
}

// Tells the format by leading bytes. A "BM" start under 26 bytes, or an icon start under 22 bytes,
// is not taken. Unknown data gives an empty string.
QString TSuiteMessage::PictureFormatOf(const QByteArray& B) {
  const auto starts = [&](const char* Magic, qsizetype Length) {
    return B.size() >= Length && std::memcmp(B.constData(), Magic, size_t(Length)) == 0;
  };
  if (starts("\x89PNG\r\n\x1A\n", 8))
    return SuiteFormat_Png;
  if (starts("\xFF\xD8\xFF", 3))
    return SuiteFormat_Jpeg;
  if (starts("GIF87a", 6) || starts("GIF89a", 6))
    return SuiteFormat_Gif;
  if (starts("BM", 2) && B.size() >= 26)
    return SuiteFormat_Bitmap;
  if (starts("\x00\x00\x01\x00", 4) && B.size() >= 22)
    return SuiteFormat_Icon;
  // A placeable metafile, or a plain one (memory type 1, header of 9 words, version 0x300/0x100).
  if (starts("\xD7\xCD\xC6\x9A", 4) || starts("\x01\x00\x09\x00\x00\x03", 6) ||
      starts("\x01\x00\x09\x00\x00\x01", 6))
    return SuiteFormat_Metafile;
  return {};
}

bool TSuiteMessage::AddPictureFileAttachment(const QString& Name, const QByteArray& FileBytes) {
  // The format comes from the bytes, not from the name.
  const QString format = PictureFormatOf(FileBytes);
  if (format.isEmpty())
    return false;
  return AddAttachment(Name, format, FileBytes) != nullptr;
}

bool TSuiteMessage::GetPictureAttachment(const QString& Name, QImage& Picture) const {
  const TCSP_Attachment* a = GetAttachment(Name);
  if (!a)
    return false;
  // Metafiles have no decoder name here, so they give false.
  const char* format = ImageFormatName(a->Format());
  if (!format)
    return false;
  QImage image;
  if (!image.loadFromData(a->Bytes(), format))
    return false;
  // Picture is changed only after a successful decode.
  Picture = image;
  return true;
}
