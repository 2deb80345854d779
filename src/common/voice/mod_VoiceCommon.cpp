/*
 * Shared helpers of the voice client and server: wire values and identifiers, XML loading, writing
 * and small node edits over pugixml, request and result documents, and lookups in a voice
 * catalogue. SaveXMLToString writes nodes through an iterative writer (WriteTree, WriteOpen,
 * WriteClose) that does its own escaping and CDATA splitting. BuildRequestXML builds a THRequest
 * document and writes it compact. NewResultDocument makes a Talkhub skeleton of result, data and
 * error, which SetResultError, EchoRequest and AddVoiceToResult fill in. The catalogue functions
 * walk a VoiceMgr document: its languages hold countries that list voice ids, and its voices hold
 * each voice's name, alias and engine id.
 */
#include "mod_VoiceCommon.h"

#include <QCryptographicHash>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <cstring>

namespace {

QString FromUtf8(const char* s) {
  return QString::fromUtf8(s);
}

// The first child element Name whose attribute Attr is Value; with an empty Value, the first
// whose `default` attribute is "1".
pugi::xml_node FindById(const pugi::xml_node& Parent, const char* Name, const QString& Value) {
  // The id comparison is exact and case-sensitive. A null Parent has no children, so it gives a
  // null node.
  for (pugi::xml_node n = Parent.child(Name); n; n = n.next_sibling(Name)) {
    if (Value.isEmpty() ? std::strcmp(n.attribute("default").value(), "1") == 0
                        : FromUtf8(n.attribute("id").value()) == Value)
      return n;
  }
  return {};
}

pugi::xml_node LanguagesOf(const pugi::xml_document& Catalogue) {
  return Catalogue.child("VoiceMgr").child("languages");
}

// The catalogue voice (under `voices`) whose id is VoiceId.
pugi::xml_node CatalogueVoice(const pugi::xml_document& Catalogue, const QString& VoiceId) {
  const pugi::xml_node voices = Catalogue.child("VoiceMgr").child("voices");
  for (pugi::xml_node v = voices.child("voice"); v; v = v.next_sibling("voice")) {
    if (FromUtf8(v.attribute("id").value()) == VoiceId)
      return v;
  }
  return {};
}

// A country of a language, or the language's default country when that one is not listed.
pugi::xml_node CountryOrDefault(const pugi::xml_node& Language, const QString& Country) {
  // An empty Country goes straight to the default, since both calls then look for default="1".
  pugi::xml_node c = FindById(Language, "country", Country);
  if (!c)
    c = FindById(Language, "country", QString());
  return c;
}

// Quotes, LF and tab are escaped only in attributes, where XML attribute normalisation would turn
// LF and tab into spaces. CR is escaped everywhere, so that end-of-line handling does not fold it
// away. For example, a"b in an attribute becomes a&quot;b.
void AppendEscaped(QByteArray& Out, const char* Text, bool Attribute) {
  for (const char* p = Text; *p; ++p) {
    switch (*p) {
    case '&':
      Out += "&amp;";
      break;
    case '<':
      Out += "&lt;";
      break;
    case '>':
      Out += "&gt;";
      break;
    case '"':
      Out += Attribute ? "&quot;" : "\"";
      break;
    case '\r':
      Out += "&#13;";
      break;
    case '\n':
      Out += Attribute ? "&#10;" : "\n";
      break;
    case '\t':
      Out += Attribute ? "&#9;" : "\t";
      break;
    default:
      Out += *p;
    }
  }
}

void AppendCData(QByteArray& Out, const char* Text) {
  // "]]>" cannot stand inside one section: close it between "]]" and ">" and open another.
  Out += "<![CDATA[";
  for (const char* p = Text; *p; ++p) {
    // "x]]>y" becomes <![CDATA[x]]]]><![CDATA[>y]]>. Reading p[1] and p[2] stays in bounds because
    // the comparison stops at the terminating zero.
    if (p[0] == ']' && p[1] == ']' && p[2] == '>') {
      Out += "]]]]><![CDATA[>";
      // Together with the loop's ++p, this skips all three characters of the "]]>" just handled.
      p += 2;
    } else {
      Out += *p;
    }
  }
  Out += "]]>";
}

bool HasTextChild(const pugi::xml_node& Node) {
  for (pugi::xml_node c = Node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
      return true;
  }
  return false;
}

// Comments, declarations, processing instructions and doctypes are left out of the output.
bool IsWritten(const pugi::xml_node& Node) {
  const auto t = Node.type();
  return t == pugi::node_element || t == pugi::node_pcdata || t == pugi::node_cdata;
}

// Writes the opening of a node (all of it for text, CDATA and elements without children); returns
// true when its children follow.
bool WriteOpen(QByteArray& Out, const pugi::xml_node& Node) {
  switch (Node.type()) {
  case pugi::node_pcdata:
    AppendEscaped(Out, Node.value(), false);
    return false;
  case pugi::node_cdata:
    AppendCData(Out, Node.value());
    return false;
  case pugi::node_element:
    Out += '<';
    Out += Node.name();
    for (const pugi::xml_attribute& a : Node.attributes()) {
      Out += ' ';
      Out += a.name();
      Out += "=\"";
      AppendEscaped(Out, a.value(), true);
      Out += '"';
    }
    // An element with no children at all, not even empty text, is written self-closing, e.g.
    // <voices/>.
    if (!Node.first_child()) {
      Out += "/>";
      return false;
    }
    Out += '>';
    return true;
  // Node types that are not written produce nothing and have no children walked.
  default:
    return false;
  }
}

void WriteClose(QByteArray& Out, const pugi::xml_node& Node) {
  Out += "</";
  Out += Node.name();
  Out += '>';
}

constexpr int MaxIndentDepth = 32;

// Writes one node and its subtree. Iterative: a request may nest elements deeper than the stack
// would allow recursion.
void WriteTree(QByteArray& Out, const pugi::xml_node& Start, bool Indent) {
  int depth = 0;
  // Depth of the element whose content is written on its own line (it holds text); -1 for none.
  int inlineDepth = -1;
  // No break or indent is added inside an element that holds text, so the added whitespace never
  // becomes part of its content. The very first node of the output gets no leading break.
  auto newLine = [&](int d) {
    if (!Indent || (inlineDepth >= 0 && d >= inlineDepth))
      return;
    if (!Out.isEmpty())
      Out += '\n';
    for (int i = 0; i < d; ++i)
      Out += "  ";
  };
  pugi::xml_node n = Start;
  while (true) {
    if (IsWritten(n)) {
      newLine(depth);
      if (WriteOpen(Out, n)) {
        // Deeper than any document of ours nests, the rest goes on one line: indenting every
        // level of a hostile document would make the text grow with the square of its depth.
        if (inlineDepth < 0 && (HasTextChild(n) || depth >= MaxIndentDepth))
          inlineDepth = depth;
        ++depth;
        n = n.first_child();
        continue;
      }
    }
    // After a node with no next sibling, parents are closed one at a time until one has a next
    // sibling or Start is reached.
    while (n != Start && !n.next_sibling()) {
      n = n.parent();
      --depth;
      // Closing the element that started the inline run puts its end tag on the same line, then
      // indenting resumes.
      if (inlineDepth == depth) {
        WriteClose(Out, n);
        inlineDepth = -1;
      } else {
        newLine(depth);
        WriteClose(Out, n);
      }
    }
    // Siblings of Start are never written; SaveXMLToString calls this once per document child.
    if (n == Start)
      return;
    n = n.next_sibling();
  }
}

} // namespace

// Values from another process outside the known statuses read as idle.
TVoiceStatus VoiceStatusFromWire(uint32_t Value) {
  switch (Value) {
  case VC_Status_Speaking:
    return VC_Status_Speaking;
  case VC_Status_FeedbackLost:
    return VC_Status_FeedbackLost;
  default:
    return VC_Status_Idle;
  }
}

QString VoiceServerGUID() {
  // An unset or unparsable variable gives a null QUuid, and the built-in GUID is used instead.
  const QUuid own = QUuid::fromString(qEnvironmentVariable("NW_TALKHUB_GUID"));
  return own.isNull() ? TalkhubServerGUID : own.toString(QUuid::WithBraces).toUpper();
}

QString GetUniversalPrefix(TUniversalPrefix Id, bool Flag) {
  // Indexed by the numeric value of Id. Flag appends "=", otherwise "/". For example, index 1 with
  // Flag gives "@(LANG)@=".
  static const char* const Marks[UniversalPrefixCount] = {
      "@(EMOT)@",  "@(LANG)@",   "@(VOICE)@",   "@(SPEED)@",
      "@(PITCH)@", "@(VOLUME)@", "@(SCAN_ON)@", "@(SCAN_OFF)@"};
  const int i = static_cast<int>(Id);
  if (i < 0 || i >= UniversalPrefixCount)
    return {};
  return QLatin1String(Marks[i]) + (Flag ? QLatin1Char('=') : QLatin1Char('/'));
}

QString MD5Identifier(const QString& Text) {
  // The MD5 of the UTF-8 bytes, as 32 uppercase hex digits.
  return QString::fromLatin1(
      QCryptographicHash::hash(Text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

QString NewRequestId() {
  // Braced and uppercase, the same form as VoiceServerGUID.
  return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

TXMLDocumentPtr LoadXMLFromString(const QString& Text) {
  const QByteArray bytes = Text.toUtf8();
  auto doc = std::make_unique<pugi::xml_document>();
  // No line-end normalisation: positions in a text count its CR LF pairs as the client sent them.
  constexpr unsigned Options = pugi::parse_default & ~pugi::parse_eol;
  const pugi::xml_parse_result r = doc->load_buffer(
      bytes.constData(), static_cast<size_t>(bytes.size()), Options, pugi::encoding_utf8);
  // Text that parses but has no root element, such as a lone comment, also fails.
  if (!r || !doc->document_element())
    return nullptr;
  return doc;
}

TXMLDocumentPtr LoadXMLFromFile(const QString& Path) {
  QFile f(Path);
  if (!f.open(QIODevice::ReadOnly))
    return nullptr;
  // An unreadable file gives null, like unparsable text.
  return LoadXMLFromString(QString::fromUtf8(f.readAll()));
}

QString SaveXMLToString(const pugi::xml_node& Node, bool Indent) {
  QByteArray out;
  // For a document, each top-level child is written in turn. Only elements, text and CDATA are
  // written, so no XML declaration appears.
  if (Node.type() == pugi::node_document) {
    for (pugi::xml_node c = Node.first_child(); c; c = c.next_sibling())
      WriteTree(out, c, Indent);
  } else if (Node) {
    WriteTree(out, Node, Indent);
  }
  return QString::fromUtf8(out);
}

pugi::xpath_node_set SelectNodes(const pugi::xml_node& Node, const char* XPath) {
  if (!Node || !XPath)
    return {};
  // A malformed expression or a failed evaluation gives an empty result instead of an exception.
  try {
    return Node.select_nodes(XPath);
  } catch (const std::exception&) {
    return {};
  }
}

pugi::xml_node SelectNode(const pugi::xml_node& Node, const char* XPath) {
  if (!Node || !XPath)
    return {};
  try {
    return Node.select_node(XPath).node();
  } catch (const std::exception&) {
    return {};
  }
}

QString GetNodeText(const pugi::xml_node& Node, TXMLTextKind Kind) {
  QByteArray out;
  for (pugi::xml_node c = Node.first_child(); c; c = c.next_sibling()) {
    // xtkText takes only plain text children, xtkCDATA only CDATA children, and any other kind
    // takes both. Text inside nested elements is not included.
    const bool text = c.type() == pugi::node_pcdata;
    const bool cdata = c.type() == pugi::node_cdata;
    if ((text && Kind != xtkCDATA) || (cdata && Kind != xtkText))
      out += c.value();
  }
  return QString::fromUtf8(out);
}

QString GetChildText(const pugi::xml_node& Node, const char* Name, TXMLTextKind Kind) {
  QString out;
  // The text of every child named Name, concatenated in order.
  for (pugi::xml_node c = Node.child(Name); c; c = c.next_sibling(Name))
    out += GetNodeText(c, Kind);
  return out;
}

QString GetAttribute(const pugi::xml_node& Node, const char* Name) {
  // A missing attribute reads as an empty string.
  return FromUtf8(Node.attribute(Name).value());
}

pugi::xml_node AddChild(pugi::xml_node Parent, const char* Name) {
  return Parent.append_child(Name);
}

pugi::xml_node AddChildWithText(pugi::xml_node Parent, const char* Name, const QString& Text) {
  pugi::xml_node n = Parent.append_child(Name);
  // Empty text adds no text node, so the element is written self-closing.
  if (n && !Text.isEmpty())
    n.append_child(pugi::node_pcdata).set_value(Text.toUtf8().constData());
  return n;
}

pugi::xml_node AddChildWithCDATA(pugi::xml_node Parent, const char* Name, const QString& Text) {
  pugi::xml_node n = Parent.append_child(Name);
  if (n && !Text.isEmpty())
    n.append_child(pugi::node_cdata).set_value(Text.toUtf8().constData());
  return n;
}

void SetAttribute(pugi::xml_node Node, const char* Name, const QString& Value) {
  if (!Node)
    return;
  pugi::xml_attribute a = Node.attribute(Name);
  // An existing attribute is reused, so a name never appears twice.
  if (!a)
    a = Node.append_attribute(Name);
  a.set_value(Value.toUtf8().constData());
}

void SetNodeText(pugi::xml_node Node, const QString& Text) {
  if (!Node)
    return;
  for (pugi::xml_node c = Node.first_child(); c;) {
    // The next sibling is taken first, because c is gone once it is removed.
    const pugi::xml_node next = c.next_sibling();
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
      Node.remove_child(c);
    c = next;
  }
  // The new text goes after any element children that remain. Even empty text adds a node, which
  // writes as nothing.
  Node.append_child(pugi::node_pcdata).set_value(Text.toUtf8().constData());
}

void RemoveNode(pugi::xml_node Node) {
  // The document node and nodes without a parent are left alone.
  if (Node && Node.parent())
    Node.parent().remove_child(Node);
}

pugi::xml_node EnsurePath(pugi::xml_node Node, const char* Path) {
  if (!Node || !Path)
    return {};
  pugi::xml_node at = Node;
  // The document element: the walk starts above it, at the document.
  if (Node.type() == pugi::node_element && Node.parent() == Node.root())
    at = Node.root();
  const QByteArray path(Path);
  // Empty parts from leading or doubled slashes are skipped. The first child with each name is
  // used, and a missing one is appended.
  for (const QByteArray& name : path.split('/')) {
    if (name.isEmpty())
      continue;
    pugi::xml_node next = at.child(name.constData());
    if (!next)
      next = at.append_child(name.constData());
    if (!next)
      return {};
    at = next;
  }
  return at;
}

pugi::xml_node GetFirstElement(const pugi::xml_document& Doc) {
  for (pugi::xml_node c = Doc.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element)
      return c;
  }
  return {};
}

QString BuildRequestXML(const QString& Command, const QString& Output, bool Scan, int Pitch,
                        int Speed, int Volume, const QString& Language, const QString& Voice,
                        const QString& Text) {
  // say and say_queue carry every field. pitch, speed and volume carry only their own value, and
  // other commands carry only the command.
  const bool say = Command == QLatin1String("say") || Command == QLatin1String("say_queue");
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("THRequest");
  AddChildWithText(root, "command", Command);
  if (say) {
    AddChildWithText(root, "output", Output);
    AddChildWithText(root, "scan", Scan ? QStringLiteral("1") : QStringLiteral("0"));
    AddChildWithText(root, "language", Language);
  }
  if (say || Command == QLatin1String("pitch"))
    AddChildWithText(root, "pitch", QString::number(std::clamp(Pitch, 0, 100)));
  if (say || Command == QLatin1String("speed"))
    AddChildWithText(root, "speed", QString::number(std::clamp(Speed, 0, 100)));
  if (say || Command == QLatin1String("volume"))
    AddChildWithText(root, "volume", QString::number(std::clamp(Volume, 0, 100)));
  if (say) {
    AddChildWithText(root, "voice", Voice);
    QString clean;
    clean.reserve(Text.size());
    for (const QChar c : Text) {
      const ushort u = c.unicode();
      // What XML 1.0 does not allow: every control but tab, LF and CR (U+0000 and ESC too),
      // U+FFFE and U+FFFF.
      const bool dropped = (u < 32 && u != 9 && u != 10 && u != 13) || u == 0xFFFE || u == 0xFFFF;
      if (!dropped)
        clean += c;
    }
    // CDATA lets markup in the text pass through unchanged; AppendCData splits any "]]>".
    AddChildWithCDATA(root, "text", clean);
  }
  // Written compact, with no added whitespace.
  return SaveXMLToString(doc, false);
}

TXMLDocumentPtr NewResultDocument() {
  auto doc = std::make_unique<pugi::xml_document>();
  pugi::xml_node root = doc->append_child("Talkhub");
  // Starts as success, "1", until SetResultError sets it to "0".
  AddChildWithText(root, "result", QStringLiteral("1"));
  root.append_child("data");
  root.append_child("error");
  return doc;
}

void SetResultError(pugi::xml_document& Doc, const QString& Identifier) {
  pugi::xml_node root = Doc.child("Talkhub");
  if (!root)
    return;
  pugi::xml_node result = root.child("result");
  // Prepended so that result stays the first child.
  if (!result)
    result = root.prepend_child("result");
  SetNodeText(result, QStringLiteral("0"));
  pugi::xml_node error = root.child("error");
  if (!error)
    error = root.append_child("error");
  // Each call appends another code element under error.
  AddChildWithText(error, "code", Identifier);
}

void EchoRequest(pugi::xml_document& ResultDoc, const pugi::xml_document& RequestDoc) {
  pugi::xml_node data = ResultDoc.child("Talkhub").child("data");
  const pugi::xml_node first = RequestDoc.first_child();
  // A copy of the request's first top-level node goes into data, so the reply shows what was
  // asked.
  if (data && first)
    data.append_copy(first);
}

void AddVoiceToResult(pugi::xml_document& Doc, const QString& Id, const QString& Name,
                      const QString& Gender, const QString& Vendor, const QString& Version,
                      bool Replace) {
  pugi::xml_node root = Doc.child("Talkhub");
  if (!root)
    return;
  // Creates data and voices when they are missing.
  pugi::xml_node voices = EnsurePath(root, "/Talkhub/data/voices");
  const QByteArray id = Id.toUtf8();
  for (pugi::xml_node v = voices.child("voice"); v;) {
    const pugi::xml_node next = v.next_sibling("voice");
    // Ids are compared byte for byte. With Replace, every voice with the id is removed before the
    // new one is added. Without it, the existing entry stays and nothing is added.
    if (std::strcmp(v.attribute("id").value(), id.constData()) == 0) {
      if (!Replace)
        return;
      voices.remove_child(v);
    }
    v = next;
  }
  pugi::xml_node voice = voices.append_child("voice");
  voice.append_attribute("id").set_value(id.constData());
  AddChildWithText(voice, "name", Name);
  AddChildWithText(voice, "gender", Gender);
  AddChildWithText(voice, "vendor", Vendor);
  AddChildWithText(voice, "version", Version);
}

QString FindVoiceIdByAlias(const pugi::xml_document& Catalogue, const QString& Language,
                           const QString& Country, const QString& Alias) {
  // Empty Language or Country selects the entry marked default="1".
  const pugi::xml_node language = FindById(LanguagesOf(Catalogue), "language", Language);
  const pugi::xml_node country = FindById(language, "country", Country);
  QString last;
  for (pugi::xml_node v = country.child("voices").child("voice"); v; v = v.next_sibling("voice")) {
    last = GetAttribute(v, "id");
    // Each listed id is looked up among the catalogue voices for its alias text.
    if (GetChildText(CatalogueVoice(Catalogue, last), "alias", xtkText) == Alias)
      return last;
  }
  // With no match, this is the last id listed, or empty when the country lists no voices.
  return last;
}

QString ResolveVoiceName(const pugi::xml_document& Catalogue, const QString& Alias,
                         const QString& Language, const QString& Country, const QString& UILanguage,
                         const QString& UICountry) {
  const pugi::xml_node voices = Catalogue.child("VoiceMgr").child("voices");
  for (pugi::xml_node v = voices.child("voice"); v; v = v.next_sibling("voice")) {
    const pugi::xml_node alias = v.child("alias");
    // Aliases are matched across all catalogue voices first, in catalogue order, before any
    // language is considered.
    if (alias && GetNodeText(alias, xtkText) == Alias)
      return GetChildText(v, "name", xtkText);
  }
  const pugi::xml_node languages = LanguagesOf(Catalogue);
  pugi::xml_node country;
  if (!Language.isEmpty()) {
    if (const pugi::xml_node l = FindById(languages, "language", Language))
      country = CountryOrDefault(l, Country);
  }
  // The UI language and country are used only when the requested language gave no country.
  if (!country && !UILanguage.isEmpty()) {
    if (const pugi::xml_node l = FindById(languages, "language", UILanguage))
      country = CountryOrDefault(l, UICountry);
  }
  const pugi::xml_node first = country.child("voices").child("voice");
  if (!first)
    return {};
  // A name attribute on the country's voice entry takes priority over the catalogue voice's name.
  QString name = GetAttribute(first, "name");
  if (!name.isEmpty())
    return name;
  return GetChildText(CatalogueVoice(Catalogue, GetAttribute(first, "id")), "name", xtkText);
}

QString GetVoiceEngineId(const pugi::xml_document& Catalogue, const QString& VoiceId) {
  return GetChildText(CatalogueVoice(Catalogue, VoiceId), "engine_id", xtkText);
}

QString GetVoiceAlias(const pugi::xml_document& Catalogue, const QString& VoiceId) {
  return GetChildText(CatalogueVoice(Catalogue, VoiceId), "alias", xtkText);
}

QString ReadTestMessage(const pugi::xml_document& Catalogue, const QString& Language,
                        const QString& Country) {
  const pugi::xml_node language = FindById(LanguagesOf(Catalogue), "language", Language);
  // An unknown Country gives an empty message; no fallback to the default country is made here.
  return GetChildText(FindById(language, "country", Country), "test_message", xtkText);
}

QString GetLanguageDescription(const pugi::xml_node& Country, const QString& UILanguage,
                               const QString& UICountry) {
  pugi::xml_node sameLanguage;
  pugi::xml_node byDefault;
  for (pugi::xml_node d = Country.child("description"); d; d = d.next_sibling("description")) {
    // Preference: the description with both the UI language and country, then the first with only
    // the language, then the first marked default. Empty when none of these exists.
    const bool lang = GetAttribute(d, "lang") == UILanguage;
    if (lang && GetAttribute(d, "country") == UICountry)
      return GetNodeText(d, xtkText);
    if (lang && !sameLanguage)
      sameLanguage = d;
    if (!byDefault && std::strcmp(d.attribute("default").value(), "1") == 0)
      byDefault = d;
  }
  if (sameLanguage)
    return GetNodeText(sameLanguage, xtkText);
  return GetNodeText(byDefault, xtkText);
}

QString GetLanguageCodeByDescription(const pugi::xml_document& Catalogue, const QString& Text) {
  const pugi::xml_node languages = LanguagesOf(Catalogue);
  for (pugi::xml_node l = languages.child("language"); l; l = l.next_sibling("language")) {
    for (pugi::xml_node c = l.child("country"); c; c = c.next_sibling("country")) {
      for (pugi::xml_node d = c.child("description"); d; d = d.next_sibling("description")) {
        if (GetNodeText(d, xtkText) == Text)
          return GetAttribute(l, "id") + QLatin1Char('-') + GetAttribute(c, "id");
      }
    }
  }
  return {};
}
