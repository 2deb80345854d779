/*
 * Wraps pugixml for the voice manager: it loads documents from text or files, reads and writes
 * attributes and text, and builds "Talkhub" reply documents. Catalogue lookups start at root
 * "VoiceMgr", go through languages and countries to each pair's voice list, then fetch voice
 * elements by id under "voices". The reply helpers depend on NewResultDocument running first,
 * since SetResultError and EchoRequest write into the "result", "data" and "error" children it
 * creates. A failed load resets the document, so callers are left with an empty tree rather than
 * an old one.
 */
#include "VoiceXml.h"

#include <QCryptographicHash>
#include <QFile>

#include <sstream>

namespace voicexml {

namespace {

// LoadFile refuses any file larger than this, and its read is capped at the same size.
constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

QString FromUtf8(const char* Text) {
  return QString::fromUtf8(Text);
}

// The language element of a catalogue for an id, or its default one when the id is empty.
pugi::xml_node FindLanguage(const pugi::xml_node& Languages, const QString& Language) {
  // The first match wins. An empty id picks the first language whose "default" is "1". With no
  // match the result is a null node, and further lookups on it return null or empty text.
  for (pugi::xml_node language : Languages.children("language"))
    if (Language.isEmpty() ? Attr(language, "default") == QLatin1String("1")
                           : Attr(language, "id") == Language)
      return language;
  return {};
}

pugi::xml_node FindCountry(const pugi::xml_node& Language, const QString& Country) {
  // Follows the same rule as FindLanguage one level down: an empty Country picks the first country
  // marked default="1".
  for (pugi::xml_node country : Language.children("country"))
    if (Country.isEmpty() ? Attr(country, "default") == QLatin1String("1")
                          : Attr(country, "id") == Country)
      return country;
  return {};
}

} // namespace

bool LoadString(pugi::xml_document& Doc, const QString& Text) {
  const QByteArray bytes = Text.toUtf8();
  // The encoding is given explicitly rather than detected, because the bytes always come from
  // toUtf8.
  const pugi::xml_parse_result result =
      Doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), pugi::parse_default,
                      pugi::encoding_utf8);
  if (!result) {
    Doc.reset();
    return false;
  }
  return true;
}

bool LoadFile(pugi::xml_document& Doc, const QString& FileName) {
  QFile f(FileName);
  // The document is reset on failure, so a refused file leaves no earlier content behind.
  if (!f.open(QIODevice::ReadOnly) || f.size() > MaxFileSize) {
    Doc.reset();
    return false;
  }
  const QByteArray bytes = f.read(MaxFileSize);
  // Unlike LoadString, this lets pugixml detect the file's encoding.
  const pugi::xml_parse_result result =
      Doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()));
  if (!result) {
    Doc.reset();
    return false;
  }
  return true;
}

QString SaveString(const pugi::xml_node& Node, bool Indent) {
  std::ostringstream out;
  const unsigned flags =
      pugi::format_no_declaration | (Indent ? pugi::format_indent : pugi::format_raw);
  Node.print(out, "  ", flags, pugi::encoding_utf8);
  QString text = QString::fromStdString(out.str());
  // Indented printing ends with a newline, which is dropped so the text ends at the closing tag.
  if (Indent && text.endsWith(QLatin1Char('\n')))
    text.chop(1);
  return text;
}

QString Attr(const pugi::xml_node& Node, const char* Name) {
  return FromUtf8(Node.attribute(Name).value());
}

void SetAttr(pugi::xml_node Node, const char* Name, const QString& Value) {
  pugi::xml_attribute a = Node.attribute(Name);
  // An existing attribute is reused, so a name never appears twice on the node.
  if (!a)
    a = Node.append_attribute(Name);
  a.set_value(Value.toUtf8().constData());
}

QString NodeText(const pugi::xml_node& Node) {
  QString text;
  // Only direct pcdata children count; CDATA and text inside child elements are skipped. For
  // example, <a>x<b>y</b>z</a> gives "xz".
  for (pugi::xml_node child : Node.children())
    if (child.type() == pugi::node_pcdata)
      text += FromUtf8(child.value());
  return text;
}

QString ChildText(const pugi::xml_node& Node, const char* Name) {
  QString text;
  // The texts of all children with that name are joined. For example, two <alias> elements "A" and
  // "B" give "AB".
  for (pugi::xml_node child : Node.children(Name))
    text += NodeText(child);
  return text;
}

int ChildInteger(const pugi::xml_node& Node, const char* Name, int Default) {
  bool ok = false;
  // Whitespace is trimmed, and empty or non-integer text gives Default.
  const int value = ChildText(Node, Name).trimmed().toInt(&ok);
  return ok ? value : Default;
}

pugi::xml_node AddChildWithText(pugi::xml_node Parent, const char* Name, const QString& Text) {
  pugi::xml_node node = Parent.append_child(Name);
  node.append_child(pugi::node_pcdata).set_value(Text.toUtf8().constData());
  return node;
}

void SetNodeText(pugi::xml_node Node, const QString& Text) {
  // The next sibling is taken before the removal. Text and CDATA children are replaced by one
  // pcdata child, while element children stay, so the new text follows them.
  for (pugi::xml_node child = Node.first_child(); child;) {
    pugi::xml_node next = child.next_sibling();
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
      Node.remove_child(child);
    child = next;
  }
  Node.append_child(pugi::node_pcdata).set_value(Text.toUtf8().constData());
}

pugi::xml_node EnsurePath(pugi::xml_document& Doc, const char* Path) {
  // Walks a path such as "a/b/c" from the document, reusing the first child of each name and
  // appending any that are missing. Empty parts from leading, trailing or doubled slashes are
  // skipped.
  pugi::xml_node node = Doc;
  const QByteArray path(Path);
  for (const QByteArray& part : path.split('/')) {
    if (part.isEmpty())
      continue;
    pugi::xml_node child = node.child(part.constData());
    if (!child)
      child = node.append_child(part.constData());
    node = child;
  }
  return node;
}

pugi::xml_node FindById(const pugi::xml_node& Parent, const char* Name, const QString& Id) {
  for (pugi::xml_node child : Parent.children(Name))
    if (Attr(child, "id") == Id)
      return child;
  return {};
}

QString VoiceIdentifier(const QString& Text) {
  // Gives the MD5 of the UTF-8 text as 32 uppercase hex digits, so equal texts always yield the
  // same identifier.
  return QString::fromLatin1(
      QCryptographicHash::hash(Text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

void NewResultDocument(pugi::xml_document& Reply) {
  Reply.reset();
  pugi::xml_node root = Reply.append_child("Talkhub");
  AddChildWithText(root, "result", QStringLiteral("1"));
  root.append_child("data");
  root.append_child("error");
}

void SetResultError(pugi::xml_document& Reply, const QString& Identifier) {
  pugi::xml_node root = Reply.child("Talkhub");
  // The code is appended, so a second call adds another "code" element instead of replacing the
  // first.
  SetNodeText(root.child("result"), QStringLiteral("0"));
  AddChildWithText(root.child("error"), "code", Identifier);
}

void EchoRequest(pugi::xml_document& Reply, const pugi::xml_document& Request) {
  // Only the request's first child, normally its root element, is copied under "data".
  if (pugi::xml_node first = Request.first_child())
    Reply.child("Talkhub").child("data").append_copy(first);
}

QString FindVoiceIdByAlias(const pugi::xml_document& Catalogue, const QString& Language,
                           const QString& Country, const QString& Alias) {
  const pugi::xml_node root = Catalogue.child("VoiceMgr");
  const pugi::xml_node country =
      FindCountry(FindLanguage(root.child("languages"), Language), Country);
  // With no alias match, the last voice in the pair's list is returned. The result is empty when
  // the list or the pair is missing.
  QString last;
  for (pugi::xml_node listed : country.child("voices").children("voice")) {
    last = Attr(listed, "id");
    const pugi::xml_node voice = FindById(root.child("voices"), "voice", last);
    // A voice without an "alias" child never matches, even when Alias is empty.
    if (voice && voice.child("alias") && ChildText(voice, "alias") == Alias)
      return last;
  }
  return last;
}

QString ResolveVoiceName(const pugi::xml_document& Catalogue, const QString& Alias,
                         const QString& Language, const QString& Country, const QString& UiLanguage,
                         const QString& UiCountry) {
  const pugi::xml_node root = Catalogue.child("VoiceMgr");
  // A catalogue-wide alias match wins over the pair, and the text of its "name" child is returned.
  for (pugi::xml_node voice : root.child("voices").children("voice"))
    if (voice.child("alias") && ChildText(voice, "alias") == Alias)
      return ChildText(voice, "name");
  const auto pair = [&](const QString& L, const QString& C) {
    const pugi::xml_node language = FindById(root.child("languages"), "language", L);
    if (!language)
      return pugi::xml_node();
    pugi::xml_node country = FindById(language, "country", C);
    // A country not found under the language falls back to that language's default country.
    return country ? country : FindCountry(language, QString());
  };
  // A language missing from the catalogue switches both codes to the interface pair. The result is
  // the "name" attribute of the pair's first list entry, or empty when there is none.
  pugi::xml_node country = FindById(root.child("languages"), "language", Language)
                               ? pair(Language, Country)
                               : pair(UiLanguage, UiCountry);
  const pugi::xml_node first = country.child("voices").child("voice");
  return first ? Attr(first, "name") : QString();
}

QString GetVoiceEngineId(const pugi::xml_document& Catalogue, const QString& VoiceId) {
  // An unknown id gives a null node and so an empty engine id.
  return ChildText(FindById(Catalogue.child("VoiceMgr").child("voices"), "voice", VoiceId),
                   "engine_id");
}

QString ReadTestMessage(const pugi::xml_document& Catalogue, const QString& Language,
                        const QString& Country) {
  const pugi::xml_node country =
      FindCountry(FindLanguage(Catalogue.child("VoiceMgr").child("languages"), Language), Country);
  // Empty codes select the default language and country, as in FindVoiceIdByAlias.
  return ChildText(country, "test_message");
}

} // namespace voicexml
