// Extended messages and the suite configuration inside one process: the XML as written and read,
// attachments of every kind read back through a second message object (as a receiver does), every
// kind of damaged message refused as a whole, and the configuration file and its search order.
#include "RichContent.h"
#include "TRichEdit.h"
#include "TestSupport.h"
#include "mod_CSP_Events.h"
#include "mod_SharedMemory.h"
#include "mod_SuiteCommunicator.h"
#include "mod_SuiteList.h"
#include "mod_SuiteMessages.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

#include <pugixml.hpp>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Whether any process still holds the block (ENOENT: gone).
bool BlockExists(const QString& GUID, uint32_t Size) {
  nwplatform::TShmBlock probe;
  // Only ENOENT means no process still holds the block; any other failure to open counts as the
  // block still existing.
  return probe.OpenExisting(GUID, Size) || probe.Error() != ENOENT;
}

// Builds a whole message with a fixed GUID, sender "a" and type 3 around the given attachment
// elements. The damaged cases edit this text.
QString Attachments(const QString& Inner) {
  return QStringLiteral("<ExtendedMessage><ProtocolVersion>1</ProtocolVersion>"
                        "<GUID>{11111111-2222-3333-4444-555555555555}</GUID>"
                        "<SenderName>a</SenderName><MessageType>3</MessageType>"
                        "<Attachments>%1</Attachments></ExtendedMessage>")
      .arg(Inner);
}

// The arguments fill name, format, GUID and size in that order, so the order of the parameters
// differs from the order of the elements.
QString Attachment(const QString& GUID, const QString& Size, const QString& Format = "RVF",
                   const QString& Name = "x") {
  return QStringLiteral("<Attachment><Name>%1</Name><Format>%2</Format><GUID>%3</GUID>"
                        "<Size>%4</Size></Attachment>")
      .arg(Name, Format, GUID, Size);
}

QImage TestPicture(int W, int H) {
  // The picture is ARGB on a transparent background, so a lossless round trip must keep alpha as
  // well as colour.
  QImage image(W, H, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.fillRect(1, 1, W / 2, H / 2, QColor(200, 30, 40));
  p.drawLine(0, H - 1, W - 1, 0);
  return image;
}

// If Qt cannot write the format, the returned bytes stay empty.
QByteArray Encode(const QImage& Image, const char* Format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  Image.save(&buffer, Format);
  return bytes;
}

// Style 0 is the default style and style 1 is bold. The third run's true flag starts a new
// paragraph, as the plain text "Il gatto dorme\nSul divano." later shows.
QByteArray TwoStyleStream(TRichEdit& Edit) {
  TRichTextStyle bold;
  bold.Bold = true;
  bold.Color = 0x0000FF;
  return Edit.MakeFromRuns({TRichTextStyle{}, bold}, {{QStringLiteral("Il gatto "), 0, true},
                                                      {QStringLiteral("dorme"), 1},
                                                      {QStringLiteral("Sul divano."), 0, true}});
}

} // namespace

// A new message already has all five elements, with empty sender and type and no attachments, so a
// parser sees a fixed layout.
TEST(SuiteMessageTest, AFreshMessageHasItsFiveElementsInOrder) {
  TCSP_ExtendedMessage msg;
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(msg.XML().toUtf8().constData()));
  const pugi::xml_node root = doc.document_element();
  EXPECT_STREQ(root.name(), "ExtendedMessage");
  QStringList names;
  for (pugi::xml_node n : root.children())
    names << QString::fromUtf8(n.name());
  EXPECT_EQ(names,
            (QStringList{"ProtocolVersion", "GUID", "SenderName", "MessageType", "Attachments"}));
  EXPECT_STREQ(root.child_value("ProtocolVersion"), "1");
  EXPECT_EQ(QString::fromUtf8(root.child_value("GUID")), msg.GUIDString());
  EXPECT_STREQ(root.child_value("SenderName"), "");
  EXPECT_STREQ(root.child_value("MessageType"), "");
  EXPECT_FALSE(root.child("Attachments").first_child());

  msg.SetSenderName(QStringLiteral("first"));
  // Setting the sender twice replaces the value; it does not add a second SenderName element.
  msg.SetSenderName(QStringLiteral("maps"));
  msg.SetMessageType(7);
  const QString old = msg.GUIDString();
  // NewGUID must change the GUID written into the XML.
  msg.NewGUID();
  ASSERT_TRUE(doc.load_string(msg.XML().toUtf8().constData()));
  EXPECT_EQ(std::distance(doc.document_element().children("SenderName").begin(),
                          doc.document_element().children("SenderName").end()),
            1);
  EXPECT_STREQ(doc.document_element().child_value("SenderName"), "maps");
  EXPECT_STREQ(doc.document_element().child_value("MessageType"), "7");
  EXPECT_NE(QString::fromUtf8(doc.document_element().child_value("GUID")), old);
}

TEST(SuiteMessageTest, AReceiverReadsEveryKindOfAttachmentAndHoldsTheBlocksItParsed) {
  TRichEdit rich;
  const QByteArray stream = TwoStyleStream(rich);
  const QImage picture = TestPicture(17, 9);
  const QByteArray jpeg = Encode(picture, "JPEG");
  // The text holds CRLF, markup characters, a CDATA end and characters inside and outside the
  // basic plane. Attachment bytes must bring it back unchanged.
  const QString awkward = QStringLiteral("riga 1\r\nriga 2 <&> ]]> \u00e8 \U0001F600");

  auto sent = std::make_unique<TSuiteMessage>();
  sent->SetSenderName(QStringLiteral("maps"));
  ASSERT_TRUE(sent->AddStringAttachment(QStringLiteral("Text"), QStringLiteral("ciao!")));
  ASSERT_TRUE(sent->AddStringAttachment(QStringLiteral("Awkward"), awkward));
  ASSERT_TRUE(sent->AddRichViewAttachment(QStringLiteral("Rich"), rich));
  ASSERT_TRUE(sent->AddPictureAttachment(QStringLiteral("Png"), picture));
  ASSERT_TRUE(sent->AddPictureFileAttachment(QStringLiteral("Jpeg"), jpeg));
  // A five-character string takes 10 bytes + 32.
  EXPECT_EQ(sent->GetAttachment(QStringLiteral("TEXT"))->Size(), 42u);
  EXPECT_EQ(sent->GetAttachment(QStringLiteral("Jpeg"))->Format(), SuiteFormat_Jpeg);
  EXPECT_EQ(sent->GetAttachment(QStringLiteral("Jpeg"))->Size(), uint32_t(jpeg.size()));

  // The receiver knows only the XML. Matching GUIDs, sizes and bytes show that it opened the
  // sender's own blocks.
  TSuiteMessage got;
  ASSERT_TRUE(got.SetXML(sent->XML())) << got.ParseError().toStdString();
  EXPECT_EQ(got.GUID(), sent->GUID());
  EXPECT_EQ(got.SenderName(), QStringLiteral("maps"));
  ASSERT_EQ(got.AttachmentCount(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(got.GetAttachment(i)->Name(), sent->GetAttachment(i)->Name());
    EXPECT_EQ(got.GetAttachment(i)->GUID(), sent->GetAttachment(i)->GUID());
    EXPECT_EQ(got.GetAttachment(i)->Size(), sent->GetAttachment(i)->Size());
    EXPECT_EQ(got.GetAttachment(i)->Bytes(), sent->GetAttachment(i)->Bytes());
  }
  // Index 5 is past the five attachments.
  EXPECT_EQ(got.GetAttachment(5), nullptr);
  EXPECT_EQ(got.GetAttachment(QStringLiteral("none")), nullptr);

  // The sender lets go: the receiver's hold keeps every block readable.
  std::vector<std::pair<QString, uint32_t>> blocks;
  for (int i = 0; i < got.AttachmentCount(); ++i)
    blocks.emplace_back(got.GetAttachment(i)->GUID(), got.GetAttachment(i)->Size());
  sent.reset();
  EXPECT_EQ(got.GetStringAttachment(QStringLiteral("text")), QStringLiteral("ciao!"));
  EXPECT_EQ(got.GetStringAttachment(QStringLiteral("Awkward")), awkward);
  EXPECT_EQ(got.GetStringAttachment(QStringLiteral("missing")), QString());
  TRichEdit into;
  ASSERT_TRUE(got.GetRichViewAttachment(QStringLiteral("Rich"), into));
  EXPECT_EQ(into.SaveStream(), stream);
  QImage png, fromJpeg;
  ASSERT_TRUE(got.GetPictureAttachment(QStringLiteral("Png"), png));
  // PNG is lossless, so the picture must match exactly; JPEG is lossy, so only its size is
  // compared.
  EXPECT_EQ(png.convertToFormat(QImage::Format_ARGB32), picture);
  ASSERT_TRUE(got.GetPictureAttachment(QStringLiteral("Jpeg"), fromJpeg));
  EXPECT_EQ(fromJpeg.size(), picture.size());

  // Loading any other XML, even an empty one that is refused, releases the blocks held from the
  // previous one.
  got.SetXML(QString()); // lets go of everything it held
  for (const auto& [guid, size] : blocks)
    EXPECT_FALSE(BlockExists(guid, size)) << guid.toStdString();
}

// Each name goes through both the sender name and an attachment name. Line breaks become \n, and
// characters XML cannot hold become U+FFFD.
TEST(SuiteMessageTest, NamesOfAnyTextMakeWellFormedXMLAndComeBack) {
  const struct {
    const char* Name;
    QString In;
    QString Out;
  } cases[] = {
      {"markup and CDATA end", QStringLiteral("<b>&amp;\"'</b> ]]> x"),
       QStringLiteral("<b>&amp;\"'</b> ]]> x")},
      {"line breaks and tabs", QStringLiteral("a\r\nb\rc\td"), QStringLiteral("a\nb\nc\td")},
      {"control characters", QStringLiteral("a") + QChar(1) + QChar(0x1F) + QStringLiteral("b"),
       QStringLiteral("a\uFFFD\uFFFDb")},
      {"a lone surrogate", QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"),
       QStringLiteral("a\uFFFDb")},
      {"beyond the basic plane", QStringLiteral("\U0001F431 gatto"),
       QStringLiteral("\U0001F431 gatto")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSuiteMessage sent;
    sent.SetSenderName(c.In);
    ASSERT_TRUE(sent.AddStringAttachment(c.In, QStringLiteral("t")));
    pugi::xml_document strict;
    // A strict pugixml parse confirms that the written XML is well formed whatever the name held.
    EXPECT_TRUE(strict.load_string(sent.XML().toUtf8().constData()));
    TSuiteMessage got;
    ASSERT_TRUE(got.SetXML(sent.XML())) << got.ParseError().toStdString();
    EXPECT_EQ(got.SenderName(), c.Out);
    EXPECT_EQ(got.GetAttachment(0)->Name(), c.Out);
  }
  // Another program may put texts in CDATA, or split them.
  TSuiteMessage sent;
  ASSERT_TRUE(sent.AddStringAttachment(QStringLiteral("n"), QStringLiteral("t")));
  QString xml = sent.XML();
  xml.replace(QStringLiteral("<Name>n</Name>"),
              QStringLiteral("<Name><![CDATA[<n]]>&amp;m</Name>"));
  TSuiteMessage got;
  ASSERT_TRUE(got.SetXML(xml)) << got.ParseError().toStdString();
  EXPECT_EQ(got.GetAttachment(0)->Name(), QStringLiteral("<n&m"));
}

TEST(SuiteMessageTest, DamagedMessagesAndGarbageBlocksAreRefusedWhole) {
  // A real block of 64 bytes, and a string block whose count claims more than it holds.
  const QString real = CSP_GUIDString(QUuid::createUuid());
  // The 64-byte block starts zeroed, as the bytes checked after the table show.
  TSharedMemory realBlock(real, 64);
  ASSERT_TRUE(realBlock.Initialized());
  const QString garbage = CSP_GUIDString(QUuid::createUuid());
  TSharedMemory garbageBlock(garbage, 64);
  ASSERT_TRUE(garbageBlock.Initialized());
  const uint32_t tooMany = 1000;
  // The first four bytes of a string block hold its count; 1000 claims far more than 64 bytes can
  // hold.
  std::memcpy(garbageBlock.GetMemPtr(), &tooMany, 4);
  const QString good = Attachment(real, "64");

  QString manyAttachments;
  // The loop runs SuiteMaxAttachments + 1 times, one attachment over the bound.
  for (int i = 0; i <= SuiteMaxAttachments; ++i)
    manyAttachments += good;
  const struct {
    const char* Name;
    QString XML;
  } cases[] = {
      {"not XML", QStringLiteral("<ExtendedMessage><GUID>")},
      {"empty", QString()},
      {"another root", QStringLiteral("<Other/>")},
      {"no GUID", QStringLiteral("<ExtendedMessage><SenderName>a</SenderName></ExtendedMessage>")},
      {"a GUID without braces",
       Attachments(QString()).replace("{1111", "1111").replace("5555}", "5555")},
      {"an attachment GUID that is no GUID", Attachments(Attachment("{zz}", "64"))},
      {"a size that is no number", Attachments(Attachment(real, "6x4"))},
      {"a negative size", Attachments(Attachment(real, "-64"))},
      {"size zero", Attachments(Attachment(real, "0"))},
      {"a size above the bound", Attachments(Attachment(real, "4294967295"))},
      {"a name too long", Attachments(Attachment(real, "64", "RVF", QString(2000, u'n')))},
      {"a missing block",
       Attachments(good + Attachment(CSP_GUIDString(QUuid::createUuid()), "64"))},
      {"a block shorter than its size", Attachments(good + Attachment(real, "65"))},
      {"a text block whose count exceeds it", Attachments(Attachment(garbage, "64", "TEXT/PLAIN"))},
      {"too many attachments", Attachments(manyAttachments)},
      {"an XML too long", Attachments(QString(SuiteMaxXMLLength, u' '))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSuiteMessage msg;
    // Every refusal must set an error text and leave no attachments.
    EXPECT_FALSE(msg.SetXML(c.XML));
    EXPECT_FALSE(msg.ParseError().isEmpty());
    EXPECT_EQ(msg.AttachmentCount(), 0);
  }
  // The good block alone is taken; its bytes are the block's, nothing past it.
  TSuiteMessage msg;
  ASSERT_TRUE(msg.SetXML(Attachments(good))) << msg.ParseError().toStdString();
  EXPECT_EQ(msg.MessageType(), 3);
  // The attachment yields exactly the block's 64 zero bytes; the 64 in the Size element bounds the
  // read.
  EXPECT_EQ(msg.GetAttachment(0)->Bytes(), QByteArray(64, '\0'));
  // A parsed message without some elements takes them when set.
  ASSERT_TRUE(msg.SetXML(QStringLiteral(
      "<ExtendedMessage><GUID>{11111111-2222-3333-4444-555555555555}</GUID></ExtendedMessage>")));
  // The parsed XML has no SenderName or MessageType; the setters must add them so that a second
  // parse finds the values.
  msg.SetSenderName(QStringLiteral("later"));
  msg.SetMessageType(9);
  TSuiteMessage again;
  ASSERT_TRUE(again.SetXML(msg.XML()));
  EXPECT_EQ(again.SenderName(), QStringLiteral("later"));
  EXPECT_EQ(again.MessageType(), 9);
  // Unparsable numbers fall back.
  QString odd = Attachments(QString());
  odd.replace(QStringLiteral("<ProtocolVersion>1<"), QStringLiteral("<ProtocolVersion>x<"))
      .replace(QStringLiteral("<MessageType>3<"), QStringLiteral("<MessageType>y<"));
  ASSERT_TRUE(msg.SetXML(odd));
  // An unreadable ProtocolVersion falls back to 1 and an unreadable MessageType to 0.
  EXPECT_EQ(msg.ProtocolVersion(), 1);
  EXPECT_EQ(msg.MessageType(), 0);
}

TEST(SuiteMessageTest, RichTextIsAppendedWithItsStylesAndASelectionTravelsAlone) {
  TRichEdit source;
  TwoStyleStream(source);
  TSuiteMessage sent;
  ASSERT_TRUE(sent.AddRichViewAttachment(QStringLiteral("All"), source));
  QTextCursor selection(source.Document());
  // Positions 3 to 13 cover "gatto " in the default style and "dorm" in bold, so the selection
  // travels as two items.
  selection.setPosition(3);
  selection.setPosition(13, QTextCursor::KeepAnchor); // "gatto dorm"
  ASSERT_TRUE(sent.AddRichViewAttachment(QStringLiteral("Part"), source, selection));
  // A cursor with no selection adds nothing.
  EXPECT_FALSE(
      sent.AddRichViewAttachment(QStringLiteral("None"), source, QTextCursor(source.Document())));
  // Bytes that are not a rich-text stream are refused when added.
  EXPECT_FALSE(sent.AddRichStreamAttachment(QStringLiteral("Bad"), QByteArray("not a stream")));

  TSuiteMessage got;
  ASSERT_TRUE(got.SetXML(sent.XML()));
  TRichEdit part;
  ASSERT_TRUE(got.GetRichViewAttachment(QStringLiteral("Part"), part));
  EXPECT_EQ(part.PlainText(), QStringLiteral("gatto dorm"));
  const auto items = part.Items();
  ASSERT_EQ(items.size(), 2u);
  // The second item keeps its bold style after the round trip.
  EXPECT_TRUE(part.Styles()[size_t(items[1].StyleNo)].Bold);

  // Appended to a text of its own: the styles join the list, the paragraphs follow.
  TRichEdit target;
  TRichTextStyle red;
  red.Color = 0x0000FF;
  red.Italic = true;
  // The target starts with one style and one paragraph.
  target.MakeFromRuns({red}, {{QStringLiteral("Prima."), 0, true}});
  ASSERT_TRUE(got.GetRichViewAttachment(QStringLiteral("All"), target));
  // The attached paragraphs follow the target's own. Its style list grows from 1 to 3 entries, and
  // "dorme" still maps to a bold one.
  EXPECT_EQ(target.PlainText(), QStringLiteral("Prima.\nIl gatto dorme\nSul divano."));
  EXPECT_EQ(target.Styles().size(), 3u);
  for (const TRichItem& item : target.Items()) {
    if (item.Text == QLatin1String("dorme")) {
      EXPECT_TRUE(target.Styles()[size_t(item.StyleNo)].Bold);
    }
  }
  // Bytes that are no stream leave the text as it was.
  TSuiteMessage bad;
  // AddAttachment takes raw bytes without checking them, so the junk reaches the receiver.
  ASSERT_TRUE(bad.AddAttachment(QStringLiteral("R"), SuiteFormat_RichText, QByteArray("junk")));
  TSuiteMessage badGot;
  ASSERT_TRUE(badGot.SetXML(bad.XML()));
  const QByteArray before = target.SaveStream();
  // The failed read must leave the target's saved stream byte for byte as before.
  EXPECT_FALSE(badGot.GetRichViewAttachment(QStringLiteral("R"), target));
  EXPECT_EQ(target.SaveStream(), before);
}

TEST(SuiteMessageTest, PictureFilesKeepTheirBytesAndFormat) {
  const QImage image = TestPicture(8, 6);
  const struct {
    const char* Name;
    QByteArray Bytes;
    QString Format; // empty: refused
    bool Decoded;
  } cases[] = {
      {"PNG", Encode(image, "PNG"), SuiteFormat_Png, true},
      {"JPEG", Encode(image, "JPEG"), SuiteFormat_Jpeg, true},
      {"BMP", Encode(image, "BMP"), SuiteFormat_Bitmap, true},
      {"GIF", QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs="),
       SuiteFormat_Gif, true},
      {"a placeable metafile",
       QByteArray("\xD7\xCD\xC6\x9A\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22), SuiteFormat_Metafile,
       false},
      {"text", QByteArray("hello, not a picture"), QString(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSuiteMessage msg;
    EXPECT_EQ(msg.AddPictureFileAttachment(QStringLiteral("P"), c.Bytes), !c.Format.isEmpty());
    if (c.Format.isEmpty()) {
      EXPECT_EQ(msg.AttachmentCount(), 0);
      continue;
    }
    EXPECT_EQ(msg.GetAttachment(0)->Format(), c.Format);
    EXPECT_EQ(msg.GetAttachment(0)->Bytes(), c.Bytes);
    // The image is filled green first, so a failed decode can be seen to leave it untouched.
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::green);
    EXPECT_EQ(msg.GetPictureAttachment(QStringLiteral("P"), picture), c.Decoded);
    if (!c.Decoded) {
      EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::green)); // unchanged
    }
  }
}

// After Assign, the copy keeps its attachments readable even once the source is destroyed.
TEST(SuiteMessageTest, AnAssignedCopyLivesOnWithoutItsSource) {
  auto source = std::make_unique<TSuiteMessage>();
  source->SetSenderName(QStringLiteral("maps"));
  source->SetMessageType(4);
  ASSERT_TRUE(source->AddStringAttachment(QStringLiteral("T"), QStringLiteral("testo")));
  ASSERT_TRUE(source->AddPictureAttachment(QStringLiteral("P"), TestPicture(4, 4)));
  TSuiteMessage copy;
  copy.Assign(*source);
  source.reset();
  EXPECT_EQ(copy.AttachmentCount(), 2);
  EXPECT_EQ(copy.SenderName(), QStringLiteral("maps"));
  EXPECT_EQ(copy.MessageType(), 4);
  TSuiteMessage got;
  ASSERT_TRUE(got.SetXML(copy.XML()));
  // A third message reads the copy's blocks through its XML, so the blocks outlive the source.
  EXPECT_EQ(got.GetStringAttachment(QStringLiteral("T")), QStringLiteral("testo"));
  QImage p;
  EXPECT_TRUE(got.GetPictureAttachment(QStringLiteral("P"), p));
}

// The file's own components are loaded first, then those in the folders under components, in name
// order: "a" before "b", although "b" was made first. A folder with no component.xml is passed
// over.
TEST(SuiteListTest, ComponentsOfTheFileThenOfItsFoldersInOrder) {
  nwtest::TTempDir dir;
  const auto component = [](const char* Name, const char* Guid, const char* Extra = "") {
    return QStringLiteral("<component><name>%1</name><guid>%2</guid>%3</component>")
        .arg(QLatin1String(Name), QLatin1String(Guid), QLatin1String(Extra));
  };
  const char* g1 = "{00000001-0000-0000-0000-000000000000}";
  const char* g2 = "{00000002-0000-0000-0000-000000000000}";
  dir.Write(
      QStringLiteral("component.xml"),
      (QStringLiteral("<suite>") +
       component("Maps", g1,
                 "<exe>bin/maps</exe><icon>maps.png</icon><showmode>x</showmode>"
                 "<hasrecents>1</hasrecents><autostart>0</autostart><locales>"
                 "<language id=\"it-IT\">Mappe</language><language id=\"en-GB\">Maps</language>"
                 "</locales>") +
       component("Voice", "{00000003-0000-0000-0000-000000000000}",
                 "<exe>/opt/voice/talk</exe><showmode>6</showmode>") +
       component("", g2) + component("NoGuid", "{bad}") + QStringLiteral("</suite>"))
          .toUtf8());
  QDir(dir.Path()).mkpath(QStringLiteral("components/b"));
  QDir(dir.Path()).mkpath(QStringLiteral("components/a"));
  QDir(dir.Path()).mkpath(QStringLiteral("components/c")); // no component.xml
  // Bee and Ay share g2 with the dropped nameless component, and both are kept.
  dir.Write(QStringLiteral("components/b/component.xml"),
            ("<suite>" + component("Bee", g2) + "</suite>").toUtf8());
  dir.Write(QStringLiteral("components/a/component.xml"),
            ("<suite>" + component("Ay", g2) + "</suite>").toUtf8());

  TSuiteList list;
  list.Load(dir.File(QStringLiteral("component.xml")));
  ASSERT_EQ(list.Count(), 4);
  QStringList names;
  for (int i = 0; i < list.Count(); ++i)
    names << list.GetSuiteComponent(i)->Name;
  EXPECT_EQ(names, (QStringList{"Maps", "Voice", "Ay", "Bee"}));
  const TSuiteComponent* maps = list.GetSuiteComponent(QStringLiteral("MAPS"));
  ASSERT_NE(maps, nullptr);
  // Lookup by name ignores case, but the position lookup does not: "MAPS" gives -1.
  EXPECT_EQ(list.GetSuiteComponentPos(QStringLiteral("MAPS")), -1);
  EXPECT_EQ(list.GetSuiteComponentPos(QStringLiteral("Maps")), 0);
  // An unreadable showmode falls back to 1.
  EXPECT_EQ(maps->ShowMode, 1);
  EXPECT_EQ(list.GetSuiteComponent(1)->ShowMode, 6);
  EXPECT_TRUE(maps->HasRecents);
  EXPECT_FALSE(maps->AutoStart);
  // A relative exe is resolved against the program's folder, while the relative icon is resolved
  // against the folder of the configuration file; an absolute exe is kept as written.
  EXPECT_EQ(maps->Exe, QCoreApplication::applicationDirPath() + QStringLiteral("/bin/maps"));
  EXPECT_EQ(list.GetSuiteComponent(1)->Exe, QStringLiteral("/opt/voice/talk"));
  EXPECT_EQ(maps->Icon, dir.File(QStringLiteral("maps.png")));
  EXPECT_EQ(maps->GetLocaleName(QStringLiteral("EN-gb")), QStringLiteral("Maps"));
  EXPECT_EQ(maps->GetLocaleName(QStringLiteral("it-IT")), QStringLiteral("Mappe"));
  // A locale with no entry gives "Maps", which is both the component name and the en-GB entry.
  EXPECT_EQ(maps->GetLocaleName(QStringLiteral("fr-FR")), QStringLiteral("Maps"));
  EXPECT_EQ(list.GetSuiteComponent(4), nullptr);
  EXPECT_EQ(list.GetSuiteComponent(-1), nullptr);
  // Load adds; a missing file adds nothing.
  list.Load(dir.File(QStringLiteral("missing.xml")));
  list.Load(QString());
  EXPECT_EQ(list.Count(), 4);
}

TEST(SuiteListTest, TheUsersFileComesBeforeTheSystemsAndTheProgramFolder) {
  nwtest::TTempDir dir;
  const QByteArray oldHome = qgetenv("XDG_CONFIG_HOME");
  const QByteArray oldDirs = qgetenv("XDG_CONFIG_DIRS");
  qputenv("XDG_CONFIG_HOME", dir.File("user").toUtf8());
  // The relative entry between the two system folders is left out of the search path.
  qputenv("XDG_CONFIG_DIRS", (dir.File("sys1") + ":relative:" + dir.File("sys2")).toUtf8());
  const QStringList path = SuiteConfigSearchPath();
  // The order is the user's folder, each absolute system folder in the order listed, then the
  // program's folder, each with nodewise/component.xml appended except the last.
  EXPECT_EQ(path, (QStringList{dir.File("user/nodewise/component.xml"),
                               dir.File("sys1/nodewise/component.xml"),
                               dir.File("sys2/nodewise/component.xml"),
                               QCoreApplication::applicationDirPath() + "/component.xml"}));
  QDir(dir.Path()).mkpath("sys2/nodewise");
  dir.Write("sys2/nodewise/component.xml", "<suite/>");
  // With only the second system file present, that file is found.
  EXPECT_EQ(FindSuiteConfigFile(), path[2]);
  QDir(dir.Path()).mkpath("user/nodewise");
  dir.Write("user/nodewise/component.xml", "<suite/>");
  // Once the user's file exists, it is preferred over the system's.
  EXPECT_EQ(FindSuiteConfigFile(), path[0]);
  // Restores both variables for the tests that follow.
  qputenv("XDG_CONFIG_HOME", oldHome);
  qputenv("XDG_CONFIG_DIRS", oldDirs);
}

TEST(SuiteCommunicatorTest, SignalsToNobodyOrWithProtocolCodesAreOnlyLogged) {
  nwtest::TTempDir dir;
  dir.Write("component.xml", ("<suite><component><name>me</name><guid>" +
                              CSP_GUIDString(QUuid::createUuid()) + "</guid></component></suite>")
                                 .toUtf8());
  TSuiteCommunicator suite;
  QStringList log;
  suite.OnLog = [&](const QString& Line) { log << Line; };
  suite.ConfigFile = dir.File("component.xml");
  suite.AppID = QStringLiteral("me");
  ASSERT_TRUE(suite.Start());
  EXPECT_TRUE(suite.Server().Running());
  // A name that is not configured and an index that is not configured both fail. Sending to itself
  // fails because it has no client to itself.
  EXPECT_FALSE(suite.SignalTo(QStringLiteral("nobody"), 100, 0));
  EXPECT_FALSE(suite.SignalTo(5, 100, 0));
  EXPECT_FALSE(suite.SignalTo(QStringLiteral("me"), 100, 0)); // no client to itself
  EXPECT_FALSE(suite.MessageTo(QStringLiteral("nobody"), suite.CreateNewMessage(0)));
  // Each failure is reported through OnLog with one of these exact warning lines.
  EXPECT_TRUE(log.contains(QStringLiteral("WARNING: Cannot send signal (Component not assigned)")));
  EXPECT_TRUE(
      log.contains(QStringLiteral("WARNING: Cannot send signal (Component.Client not assigned)")));
  EXPECT_TRUE(
      log.contains(QStringLiteral("WARNING: Cannot send message (Component not assigned)")));
  // A message made here gets a GUID of its own while it waits.
  TSuiteMessage* a = suite.CreateNewMessage(1);
  TSuiteMessage* b = suite.CreateNewMessage(1);
  EXPECT_NE(a->GUIDString(), b->GUIDString());
  EXPECT_EQ(a->SenderName(), QStringLiteral("me"));
  // 0x30000000 counts as a reserved protocol code; 3 does not.
  EXPECT_TRUE(IsReservedProtocolCode(0x30000000));
  EXPECT_FALSE(IsReservedProtocolCode(3));
}
