#pragma once

// What a speech client and the voice server say to each other: message codes, the request and
// reply documents, the voice catalogue, universal prefixes, identifiers, and the XML helpers both
// programs build and read these documents with.
//
// Documents are pugixml DOMs. A node handle may be null (a missing element, a failed selection):
// every helper then gives an empty result and never fails. Element and attribute names are
// case-sensitive.
//
// Everything read from a request is outside input. LoadXMLFromString parses without line-end
// normalisation, so that a text keeps its CR LF pairs and positions count characters as the
// client sent them; it never expands entities declared in a DOCTYPE. Catalogue queries walk the
// elements and never build an XPath expression out of the values they look for.
//
// CDATA: a section cannot hold "]]>", so a text holding it is written as several sections split
// between "]]" and ">"; readers join all sections of an element in document order, so the text
// comes back whole.

#include <QString>

#include <pugixml.hpp>

#include <cstdint>
#include <memory>

// Codes in Param1 of the voice traffic.
constexpr uint32_t VC_Msg_Catalogue = 0xDEAC01; // ask for / deliver the voice catalogue
constexpr uint32_t VC_Msg_Request = 0xDEAC02;   // request document / its reply
constexpr uint32_t VC_Msg_Status = 0xDEAC03;    // Param2 = status below
constexpr uint32_t VC_Msg_Position = 0xDEAC04;  // Param2 = 1-based position in the client's text
constexpr uint32_t VC_Msg_Terminate = 0xDEAC05; // ask the server to end
constexpr uint32_t VC_Msg_Ready = 0xDEAC06;     // the server has read its engines and voices

// The state of a speech: Param2 of VC_Msg_Status, and what engines, the voice manager and clients
// report. The values travel between processes and never change. Unscoped, so that code written
// against the bare numbers still compiles; new code names the values.
enum TVoiceStatus : int {
  VC_Status_Idle = 0,        // nothing spoken: finished, stopped, or not begun
  VC_Status_Speaking = 1,    // speaking
  VC_Status_FeedbackLost = 2 // another client took the feedback over: this speech was cut off
};

// The status a VC_Msg_Status message carries; an unknown value is taken as the end of speech, so
// that a client never waits on a status it cannot read.
TVoiceStatus VoiceStatusFromWire(uint32_t Value);

// The voice server's public GUID: the one its clients ask for unless they are told another.
inline const QString TalkhubServerGUID = QStringLiteral("{EE1BEF10-412F-11DE-8A39-0800200C9A66}");

// The GUID the voice server of this environment listens on, and its clients ask for: the one in
// NW_TALKHUB_GUID when it holds a GUID (a private server beside the user's usual one: a
// developer's build, a test), else TalkhubServerGUID. In registry string form (braces, upper case).
QString VoiceServerGUID();

// Speech values of a request: 0 to 100 each.
constexpr int VC_DefaultVolume = 75;
constexpr int VC_DefaultPitch = 50;
constexpr int VC_DefaultSpeed = 50;

// Error identifiers (empty means success).
inline const QString ERR_Invalid_XML = QStringLiteral("ERR_Invalid_XML");
inline const QString ERR_Invalid_Command = QStringLiteral("ERR_Invalid_Command");
inline const QString ERR_Invalid_Voice = QStringLiteral("ERR_Invalid_Voice");
inline const QString Err_Engine_Not_Found = QStringLiteral("Err_Engine_Not_Found");
inline const QString Err_Event_Ignored_Updating_Voices =
    QStringLiteral("Err_Event_Ignored_Updating_Voices");
// A request text longer than VC_MaxRequestText: nothing is spoken.
inline const QString ERR_Text_Too_Long = QStringLiteral("ERR_Text_Too_Long");
// The first engine family.
inline const QString ERR_SAPI5_CannotInitEngine = QStringLiteral("ERR_SAPI5_CannotInitEngine");
inline const QString ERR_SAPI5_CannotCreateFileStream =
    QStringLiteral("ERR_SAPI5_CannotCreateFileStream");
// The voice a request names (voice_internal) is not installed: nothing is spoken.
inline const QString ERR_SAPI5_VoiceNotFound = QStringLiteral("ERR_SAPI5_VoiceNotFound");

// The longest request text that is spoken, in UTF-16 code units (about sixteen hours of speech).
// Rewriting a text before it is spoken may make it several times longer; this keeps that bounded.
constexpr int VC_MaxRequestText = 1 << 20;

// Control marks a client may put into a text to change the speech in mid-text.
enum TUniversalPrefix {
  upEmotion,
  upLanguage,
  upVoice,
  upSpeed,
  upPitch,
  upVolume,
  upScanON,
  upScanOFF
};
constexpr int UniversalPrefixCount = 8;

// The mark of a prefix followed by "=" (Flag true, the opening form) or "/" (the closing form):
// "@(SPEED)@=" and "@(SPEED)@/".
QString GetUniversalPrefix(TUniversalPrefix Id, bool Flag);

// Engine and voice identifiers: the MD5 digest of the string's UTF-8 bytes as 32 upper-case
// hexadecimal digits, so they stay the same across runs with the same paths and names.
QString MD5Identifier(const QString& Text);

// A new random GUID in registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
QString NewRequestId();

// ---- XML helpers ----

enum TXMLTextKind { xtkText, xtkCDATA, xtkBoth };

using TXMLDocumentPtr = std::unique_ptr<pugi::xml_document>;

// A document from a text; null when it does not parse (callers answer ERR_Invalid_XML).
TXMLDocumentPtr LoadXMLFromString(const QString& Text);
// Null when the file is missing, unreadable or does not parse.
TXMLDocumentPtr LoadXMLFromFile(const QString& Path);
// The document as text: indented (each element on its own line, children two spaces in, text
// and CDATA of an element kept on its line) or all on one line; no XML declaration.
QString SaveXMLToString(const pugi::xml_node& Node, bool Indent);

// XPath selection from a node; an expression that does not compile selects nothing.
pugi::xpath_node_set SelectNodes(const pugi::xml_node& Node, const char* XPath);
pugi::xml_node SelectNode(const pugi::xml_node& Node, const char* XPath);

// The direct text children of the given kind, joined in document order.
QString GetNodeText(const pugi::xml_node& Node, TXMLTextKind Kind);
// GetNodeText of every child element Name, joined.
QString GetChildText(const pugi::xml_node& Node, const char* Name, TXMLTextKind Kind);
QString GetAttribute(const pugi::xml_node& Node, const char* Name);

pugi::xml_node AddChild(pugi::xml_node Parent, const char* Name);
// With a text node when Text is not empty.
pugi::xml_node AddChildWithText(pugi::xml_node Parent, const char* Name, const QString& Text);
// With a CDATA section when Text is not empty (several when it holds "]]>").
pugi::xml_node AddChildWithCDATA(pugi::xml_node Parent, const char* Name, const QString& Text);
void SetAttribute(pugi::xml_node Node, const char* Name, const QString& Value);
// Removes the text and CDATA children, then appends one text node.
void SetNodeText(pugi::xml_node Node, const QString& Text);
// Detaches the node and its subtree from its parent.
void RemoveNode(pugi::xml_node Node);
// Walks a path of element names beginning with "/", creating missing elements, and returns the
// last. When Node is the document element the walk starts at the document, so the first name is
// the root's; otherwise it starts at Node.
pugi::xml_node EnsurePath(pugi::xml_node Node, const char* Path);
pugi::xml_node GetFirstElement(const pugi::xml_document& Doc);

// ---- Requests and replies ----

// The request text of a command (children in the fixed order; see the protocol page). Values are
// clamped into 0 to 100; characters XML 1.0 forbids (controls other than
// tab, LF and CR, U+FFFE, U+FFFF) leave the text; an
// empty text gives an empty `text` element. One line, no indentation.
QString BuildRequestXML(const QString& Command, const QString& Output, bool Scan, int Pitch,
                        int Speed, int Volume, const QString& Language, const QString& Voice,
                        const QString& Text);

// `Talkhub` with `result` "1" and empty `data` and `error`.
TXMLDocumentPtr NewResultDocument();
// `result` "0" and a `code` with the identifier under `error`.
void SetResultError(pugi::xml_document& Doc, const QString& Identifier);
// A deep copy of the request's first child under `data`.
void EchoRequest(pugi::xml_document& ResultDoc, const pugi::xml_document& RequestDoc);
// A `voice` under `data`/`voices`; when a voice of this id is there already it is kept (Replace
// false) or removed first (Replace true).
void AddVoiceToResult(pugi::xml_document& Doc, const QString& Id, const QString& Name,
                      const QString& Gender, const QString& Vendor, const QString& Version,
                      bool Replace);

// ---- Catalogue queries (on a `VoiceMgr` document) ----

// Among the voices listed for the pair (the default language or country where one is empty),
// the id of the first whose alias is Alias; with none, the id of the last one listed; empty only
// when the pair lists no voice.
QString FindVoiceIdByAlias(const pugi::xml_document& Catalogue, const QString& Language,
                           const QString& Country, const QString& Alias);
// The name of the first catalogue voice whose alias is Alias; otherwise the first voice listed for
// the pair (or, when the language is not listed, for the user interface's pair), a country not
// listed standing for the language's default country. Empty when nothing is found.
QString ResolveVoiceName(const pugi::xml_document& Catalogue, const QString& Alias,
                         const QString& Language, const QString& Country, const QString& UILanguage,
                         const QString& UICountry);
QString GetVoiceEngineId(const pugi::xml_document& Catalogue, const QString& VoiceId);
QString GetVoiceAlias(const pugi::xml_document& Catalogue, const QString& VoiceId);
// The pair's `test_message` (the default language or country where one is empty).
QString ReadTestMessage(const pugi::xml_document& Catalogue, const QString& Language,
                        const QString& Country);
// On a `country` element: the description for the interface pair, else the first for the
// interface language, else the default one, else empty.
QString GetLanguageDescription(const pugi::xml_node& Country, const QString& UILanguage,
                               const QString& UICountry);
// "it-IT" for the first description (document order) whose text is Text; empty when none.
QString GetLanguageCodeByDescription(const pugi::xml_document& Catalogue, const QString& Text);
