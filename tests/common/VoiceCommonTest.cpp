// The voice documents: requests as clients build them, replies as the server writes them, the
// text helpers on hostile or odd input, and the catalogue queries over a small catalogue.
#include "mod_VoiceCommon.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <vector>

// Failures show texts as text.
[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

// Element names of the node's direct children, in document order.
QStringList ChildNames(const pugi::xml_node& Node) {
  QStringList names;
  for (const pugi::xml_node& c : Node.children())
    names << QString::fromUtf8(c.name());
  return names;
}

// say and say_queue carry every field; volume, pitch and speed carry only their own value; stop,
// and any command not listed here, carry the command alone.
TEST(VoiceCommon, RequestsCarryTheChildrenTheirCommandNeeds) {
  const struct {
    const char* Command;
    const char* Children;
  } rows[] = {
      {"say", "command output scan language pitch speed volume voice text"},
      {"say_queue", "command output scan language pitch speed volume voice text"},
      {"stop", "command"},
      {"volume", "command volume"},
      {"pitch", "command pitch"},
      {"speed", "command speed"},
      {"unknown", "command"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Command);
    // Built as text and then parsed, so each request must also be well-formed XML.
    const TXMLDocumentPtr doc = LoadXMLFromString(
        BuildRequestXML(row.Command, "out.wav", false, 50, 50, 75, "it-IT", "anna", "Ciao"));
    ASSERT_TRUE(doc);
    // The order of the children is checked, as well as which ones are there.
    EXPECT_EQ(ChildNames(doc->child("THRequest")).join(' '), QLatin1String(row.Children));
  }
}

TEST(VoiceCommon, RequestValuesAreClampedAndTheTextCleaned) {
  // U+0000 would cut the text where it is handed on as a C string; ESC, U+FFFE and U+FFFF are not
  // XML either.
  QString text = QStringLiteral("Ciao");
  // Appends all 32 code units below the space; of these only tab, LF and CR survive, in that
  // order, as the expected text shows.
  for (ushort c = 0; c < 32; ++c)
    text += QChar(c);
  text += QChar(0xFFFE);
  text += QChar(0xFFFF);
  text += QStringLiteral("mondo");
  // Pitch 120 comes back as 100 and speed -5 as 0, the ends of the range; volume 60 lies inside it
  // and is kept. The true flag is written as 1.
  EXPECT_EQ(BuildRequestXML("say", "/tmp/a.wav", true, 120, -5, 60, "it-IT", "anna", text),
            QStringLiteral("<THRequest><command>say</command><output>/tmp/a.wav</output>"
                           "<scan>1</scan><language>it-IT</language><pitch>100</pitch>"
                           "<speed>0</speed><volume>60</volume><voice>anna</voice>"
                           "<text><![CDATA[Ciao\t\n\r"
                           "mondo]]></text></THRequest>"));
  // Empty values become empty elements, not empty CDATA, and false is written as 0.
  EXPECT_EQ(BuildRequestXML("say", "", false, 50, 50, 75, "", "", ""),
            QStringLiteral("<THRequest><command>say</command><output/><scan>0</scan><language/>"
                           "<pitch>50</pitch><speed>50</speed><volume>75</volume><voice/>"
                           "<text/></THRequest>"));
}

TEST(VoiceCommon, TextsHoldingTheCdataEndTravelWhole) {
  // "]]>" cannot stand inside a CDATA section, so the writer splits it: "a]]" closes one section
  // and ">b" opens the next, as the expected piece shows.
  const QString text = QStringLiteral("a]]>b]]]>>c]]");
  const QString xml = BuildRequestXML("say", "", false, 50, 50, 75, "it-IT", "", text);
  EXPECT_TRUE(xml.contains(QLatin1String("<![CDATA[a]]]]><![CDATA[>b")));
  const TXMLDocumentPtr doc = LoadXMLFromString(xml);
  ASSERT_TRUE(doc);
  // Reading CDATA joins the sections again, so the whole text comes back, including "]]]>>" and
  // the trailing "]]".
  EXPECT_EQ(GetChildText(doc->child("THRequest"), "text", xtkCDATA), text);
}

TEST(VoiceCommon, TextKindsAreReadApart) {
  const TXMLDocumentPtr doc = LoadXMLFromString(QStringLiteral(
      "<r><text><![CDATA[Ci]]><![CDATA[ao]]>plain<![CDATA[!]]></text><text>more</text>"
      "<n><![CDATA[7]]>5</n></r>"));
  ASSERT_TRUE(doc);
  const pugi::xml_node r = doc->child("r");
  // CDATA alone gathers "Ci", "ao" and "!"; plain text alone gathers "plain" and all of the second
  // element; both keeps document order. Every child named "text" is read, not only the first.
  EXPECT_EQ(GetChildText(r, "text", xtkCDATA), "Ciao!");
  EXPECT_EQ(GetChildText(r, "text", xtkText), "plainmore");
  EXPECT_EQ(GetChildText(r, "text", xtkBoth), "Ciaoplain!more");
  // The CDATA "7" in "n" is left out when only plain text is asked for.
  EXPECT_EQ(GetChildText(r, "n", xtkText), "5");
  // A missing child or a null node gives an empty text rather than a failure.
  EXPECT_EQ(GetChildText(r, "missing", xtkBoth), "");
  EXPECT_EQ(GetChildText(pugi::xml_node(), "text", xtkBoth), "");
}

TEST(VoiceCommon, LineBreaksOfATextStayAsSent) {
  // The CR and the CRLF inside CDATA reach the reader unchanged, not folded into LF as XML
  // line-end handling would fold them.
  const TXMLDocumentPtr doc = LoadXMLFromString(QStringLiteral("<r><![CDATA[a\r\nb\rc\nd]]></r>"));
  ASSERT_TRUE(doc);
  EXPECT_EQ(GetNodeText(doc->child("r"), xtkCDATA), "a\r\nb\rc\nd");
}

TEST(VoiceCommon, HostileDocuments) {
  // An empty string, an unclosed element, text without any element and mismatched tags each give a
  // null document.
  EXPECT_FALSE(LoadXMLFromString(""));
  EXPECT_FALSE(LoadXMLFromString("<THRequest><command>say</command>"));
  EXPECT_FALSE(LoadXMLFromString("just text"));
  EXPECT_FALSE(LoadXMLFromString("<a></b>"));

  // Entities a DOCTYPE declares are never expanded.
  const TXMLDocumentPtr laughs = LoadXMLFromString(QStringLiteral(
      "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
      "<r>&b;</r>"));
  ASSERT_TRUE(laughs);
  // Three characters or fewer means "&b;" was not replaced by the 80 characters its definition
  // would make (8 times 10).
  EXPECT_LE(GetNodeText(laughs->child("r"), xtkText).size(), 3);

  // Nesting far deeper than a recursive writer could follow.
  const int depth = 200000;
  QString deep;
  for (int i = 0; i < depth; ++i)
    deep += QLatin1String("<a>");
  deep += QLatin1String("x");
  for (int i = 0; i < depth; ++i)
    deep += QLatin1String("</a>");
  const TXMLDocumentPtr doc = LoadXMLFromString(deep);
  ASSERT_TRUE(doc);
  TXMLDocumentPtr reply = NewResultDocument();
  // The echo copies the whole tree into the reply, and writing it indented must reach the
  // innermost element without failing.
  EchoRequest(*reply, *doc);
  const QString text = SaveXMLToString(*reply, true);
  EXPECT_TRUE(text.contains(QLatin1String("<a>x</a>")));

  // An expression that does not compile selects nothing.
  EXPECT_TRUE(SelectNodes(*doc, "a[").empty());
  // "///" selects nothing either, so a null node comes back.
  EXPECT_FALSE(SelectNode(*doc, "///"));
}

TEST(VoiceCommon, RepliesAreWrittenIndented) {
  TXMLDocumentPtr reply = NewResultDocument();
  // An error reply has result 0, an empty data element and the error's name in code.
  SetResultError(*reply, ERR_Invalid_XML);
  EXPECT_EQ(SaveXMLToString(*reply, true), QStringLiteral("<Talkhub>\n"
                                                          "  <result>0</result>\n"
                                                          "  <data/>\n"
                                                          "  <error>\n"
                                                          "    <code>ERR_Invalid_XML</code>\n"
                                                          "  </error>\n"
                                                          "</Talkhub>"));

  const TXMLDocumentPtr request = LoadXMLFromString(
      BuildRequestXML("say", "", false, 50, 50, 75, "it-IT", "a&b", "x < y ]]> z"));
  ASSERT_TRUE(request);
  reply = NewResultDocument();
  // A reply with no error set has result 1 and an empty error; the echoed request sits inside
  // data.
  EchoRequest(*reply, *request);
  // Two spaces per level; the voice is escaped as "&amp;", while the text stays in CDATA, split
  // around "]]>" as in requests.
  EXPECT_EQ(SaveXMLToString(*reply, true),
            QStringLiteral("<Talkhub>\n"
                           "  <result>1</result>\n"
                           "  <data>\n"
                           "    <THRequest>\n"
                           "      <command>say</command>\n"
                           "      <output/>\n"
                           "      <scan>0</scan>\n"
                           "      <language>it-IT</language>\n"
                           "      <pitch>50</pitch>\n"
                           "      <speed>50</speed>\n"
                           "      <volume>75</volume>\n"
                           "      <voice>a&amp;b</voice>\n"
                           "      <text><![CDATA[x < y ]]]]><![CDATA[> z]]></text>\n"
                           "    </THRequest>\n"
                           "  </data>\n"
                           "  <error/>\n"
                           "</Talkhub>"));
  // What is written reads back the same.
  const TXMLDocumentPtr again = LoadXMLFromString(SaveXMLToString(*reply, true));
  ASSERT_TRUE(again);
  // Read back with its CDATA joined, the echoed text matches what was sent.
  EXPECT_EQ(
      GetChildText(again->child("Talkhub").child("data").child("THRequest"), "text", xtkCDATA),
      "x < y ]]> z");
}

TEST(VoiceCommon, VoiceListsHoldEachIdOnce) {
  TXMLDocumentPtr doc = NewResultDocument();
  // The last argument decides what a repeated id does: false keeps the voice already there.
  AddVoiceToResult(*doc, "A", "Anna", "Female", "V", "5", false);
  AddVoiceToResult(*doc, "B", "Bruno", "Male", "V", "5", false);
  AddVoiceToResult(*doc, "A", "Anna again", "Female", "V", "5", false);
  const pugi::xml_node voices = doc->child("Talkhub").child("data").child("voices");
  // Two voices, although three were added, because "A" came twice.
  EXPECT_EQ(SelectNodes(voices, "voice").size(), 2u);
  EXPECT_EQ(GetChildText(SelectNode(voices, "voice[@id='A']"), "name", xtkText), "Anna");
  // True replaces the earlier "A" instead.
  AddVoiceToResult(*doc, "A", "Anna again", "Female", "V", "5", true);
  EXPECT_EQ(SelectNodes(voices, "voice").size(), 2u);
  EXPECT_EQ(GetChildText(SelectNode(voices, "voice[@id='A']"), "name", xtkText), "Anna again");
  // The replacement goes to the end of the list, after "B".
  EXPECT_EQ(GetAttribute(voices.last_child(), "id"), "A");
}

TEST(VoiceCommon, SmallHelpers) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("VoiceMgr");
  // A leading step that names the start node itself is not made again; the steps below it are
  // created where they are absent, and the deepest one is returned.
  const pugi::xml_node deep = EnsurePath(root, "/VoiceMgr/languages/language");
  // A second call finds the same path and adds nothing.
  EXPECT_EQ(EnsurePath(root, "/VoiceMgr/languages/language"), deep);
  EXPECT_EQ(SaveXMLToString(doc, false), "<VoiceMgr><languages><language/></languages></VoiceMgr>");
  // From deep, "/x/y" builds x and then y under it.
  EXPECT_EQ(EnsurePath(deep, "/x/y").parent().parent(), deep);

  SetAttribute(deep, "id", "it");
  // A second value for an attribute replaces the first.
  SetAttribute(deep, "id", "en");
  SetNodeText(deep, "one");
  // Setting the text again replaces it; the child elements stay, and the text is written after
  // them.
  SetNodeText(deep, "two");
  EXPECT_EQ(SaveXMLToString(deep, false), "<language id=\"en\"><x><y/></x>two</language>");
  RemoveNode(deep);
  // Removed from its parent together with its children.
  EXPECT_FALSE(root.child("languages").child("language"));
  // The document's root element.
  EXPECT_EQ(GetFirstElement(doc), root);

  // The flag picks the ending, "=" for true and "/" for false; a value outside the enum gives an
  // empty prefix.
  EXPECT_EQ(GetUniversalPrefix(upEmotion, true), "@(EMOT)@=");
  EXPECT_EQ(GetUniversalPrefix(upScanOFF, false), "@(SCAN_OFF)@/");
  EXPECT_EQ(GetUniversalPrefix(static_cast<TUniversalPrefix>(99), true), "");

  // The MD5 digest written as 32 upper-case hex digits.
  EXPECT_EQ(MD5Identifier(""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(MD5Identifier("abc"), "900150983CD24FB0D6963F7D28E17F72");
  // A braced GUID in upper case, in groups of 8, 4, 4, 4 and 12.
  EXPECT_TRUE(QRegularExpression("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$")
                  .match(NewRequestId())
                  .hasMatch());
}

// A status from another process is outside input: a value this program does not know must not
// leave a client waiting for an end of speech that was already reported.
TEST(VoiceCommon, StatusesReadFromTheWire) {
  EXPECT_EQ(VoiceStatusFromWire(0), VC_Status_Idle);
  EXPECT_EQ(VoiceStatusFromWire(1), VC_Status_Speaking);
  EXPECT_EQ(VoiceStatusFromWire(2), VC_Status_FeedbackLost);
  // Values 0, 1 and 2 name the three statuses; any other value, up to the largest unsigned, reads
  // as idle.
  EXPECT_EQ(VoiceStatusFromWire(3), VC_Status_Idle);
  EXPECT_EQ(VoiceStatusFromWire(0xFFFFFFFFu), VC_Status_Idle);
}

// Clients and the server agree on the server's GUID: the public one, or a private one named by
// the environment in any spelling QUuid reads.
TEST(VoiceCommon, VoiceServerGUIDFollowsTheEnvironment) {
  // The variable is saved first and put back at the end, so the tests after this one see the
  // environment as it was.
  const bool wasSet = qEnvironmentVariableIsSet("NW_TALKHUB_GUID");
  const QByteArray old = qgetenv("NW_TALKHUB_GUID");
  struct TCase {
    const char* Name;
    const char* Value; // nullptr: unset
    QString Expected;
  } cases[] = {
      {"unset", nullptr, TalkhubServerGUID},
      {"not a GUID", "talkhub", TalkhubServerGUID},
      {"lower case without braces", "0a1b2c3d-0000-4000-8000-00000000abcd",
       QStringLiteral("{0A1B2C3D-0000-4000-8000-00000000ABCD}")},
      {"registry form", "{EE1BEF10-412F-11DE-8A39-0800200C9A67}",
       QStringLiteral("{EE1BEF10-412F-11DE-8A39-0800200C9A67}")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The GUID is read from the environment on every call, so each row's setting takes effect at
    // once.
    if (c.Value)
      qputenv("NW_TALKHUB_GUID", c.Value);
    else
      qunsetenv("NW_TALKHUB_GUID");
    // A value QUuid can read comes back in braces and upper case; anything else falls back to the
    // public GUID.
    EXPECT_EQ(VoiceServerGUID(), c.Expected);
  }
  if (!wasSet)
    qunsetenv("NW_TALKHUB_GUID");
  else
    qputenv("NW_TALKHUB_GUID", old);
}

// A catalogue with traps: V2 names engine E2, which is not among the engines; V4 has no alias;
// en-US has an empty voice list and no description or test message; the CH country is not marked
// as default.
const char* const CatalogueText = R"(<VoiceMgr>
  <engines><engine type="SAPI5" path="" priority="1" loquendo="0" id="E1"/></engines>
  <voices>
    <voice id="V1"><engine_id>E1</engine_id><name>Anna</name><alias>anna</alias></voice>
    <voice id="V2"><engine_id>E2</engine_id><name>Bruno</name><alias>bruno</alias></voice>
    <voice id="V3"><engine_id>E1</engine_id><name>Carl</name><alias>carl</alias></voice>
    <voice id="V4"><engine_id>E1</engine_id><name>Dora</name></voice>
  </voices>
  <languages>
    <language id="it" default="1">
      <country id="IT" default="1" enabled="1">
        <description lang="it" country="IT" default="1">Italiano (Italia)</description>
        <description lang="en" country="GB">Italian (Italy)</description>
        <description lang="en">Italian</description>
        <test_message>Ciao</test_message>
        <voices><voice id="V1" name="Anna"/><voice id="V2" name="Bruno"/></voices>
      </country>
      <country id="CH" enabled="1">
        <description lang="it" country="IT">Italiano (Svizzera)</description>
        <test_message>Grüezi</test_message>
        <voices><voice id="V2" name="Bruno"/></voices>
      </country>
    </language>
    <language id="en">
      <country id="US" enabled="1"><voices/></country>
      <country id="GB" default="1" enabled="1">
        <description lang="it" country="IT">Inglese</description>
        <test_message>Hello</test_message>
        <voices><voice id="V3" name="Carl"/><voice id="V4" name="Dora"/></voices>
      </country>
    </language>
  </languages>
</VoiceMgr>)";

// Each test parses its own catalogue; if parsing fails, the ASSERT in SetUp stops the test before
// it runs.
class VoiceCatalogue : public ::testing::Test {
protected:
  void SetUp() override {
    Doc = LoadXMLFromString(QString::fromUtf8(CatalogueText));
    ASSERT_TRUE(Doc);
  }
  TXMLDocumentPtr Doc;
};

TEST_F(VoiceCatalogue, FindVoiceIdByAlias) {
  const struct {
    const char* Name;
    const char* Language;
    const char* Country;
    const char* Alias;
    const char* Id;
  } rows[] = {
      {"AliasInThePairsList", "it", "IT", "bruno", "V2"},
      {"UnknownAliasGivesTheLastListed", "it", "IT", "nobody", "V2"},
      {"EmptyLanguageAndCountryAreTheDefaults", "", "", "anna", "V1"},
      {"AliasOutsideThePairsList", "it", "CH", "anna", "V2"},
      {"DefaultCountryOfALanguage", "en", "", "carl", "V3"},
      {"EmptyAliasMatchesAVoiceWithout", "en", "GB", "", "V4"},
      {"EmptyList", "en", "US", "anna", ""},
      {"UnknownLanguage", "xx", "YY", "anna", ""},
      {"UnknownCountry", "it", "FR", "anna", ""},
      {"QuotesInValuesAreJustText", "it' or '1'='1", "IT", "a' or '1'='1", ""},
  };
  // For it-IT the list is V1 then V2, so an unknown alias gives V2, the last one listed. it-CH
  // lists only V2, so "anna" gives V2 as well, because aliases outside the pair's list are not
  // matched. Empty language and country mean the default language, it, with its default country,
  // IT; "en" alone takes GB.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    // An empty alias matches V4, the voice without one; an empty list, an unknown language or an
    // unknown country gives "". Quotes in the values are matched as text and select nothing.
    EXPECT_EQ(FindVoiceIdByAlias(*Doc, row.Language, row.Country, row.Alias),
              QLatin1String(row.Id));
  }
}

TEST_F(VoiceCatalogue, ResolveVoiceName) {
  const struct {
    const char* Name;
    const char* Alias;
    const char* Language;
    const char* Country;
    const char* UILanguage;
    const char* UICountry;
    const char* Voice;
  } rows[] = {
      {"AliasAnywhereInTheCatalogue", "carl", "it", "IT", "it", "IT", "Carl"},
      {"UnknownAliasTakesThePairsFirst", "nobody", "it", "CH", "it", "IT", "Bruno"},
      {"UnlistedCountryTakesTheDefaultCountry", "nobody", "it", "FR", "en", "GB", "Anna"},
      {"UnlistedLanguageTakesTheInterfacePair", "nobody", "de", "DE", "en", "GB", "Carl"},
      {"InterfaceLanguageWithItsDefaultCountry", "nobody", "de", "DE", "en", "ZZ", "Carl"},
      {"NothingFound", "nobody", "de", "DE", "fr", "FR", ""},
      {"PairWithoutVoices", "nobody", "en", "US", "it", "IT", ""},
      {"EmptyAliasIsNotAMissingAlias", "", "en", "GB", "it", "IT", "Carl"},
  };
  // "carl" is found even though it is not in the it-IT list, and the voice's name comes back, not
  // its id. With an unknown alias the first voice of the pair is taken, Bruno for it-CH; an
  // unlisted country takes its language's default country, so it-FR gives Anna.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    // An unlisted language falls back to the interface pair, so en-GB gives Carl, and an unlisted
    // interface country falls back to its language's default, so en-ZZ reaches GB too. A listed
    // pair with no voices gives "" without going on to the interface pair. Unlike
    // FindVoiceIdByAlias, an empty alias does not pick Dora here.
    EXPECT_EQ(
        ResolveVoiceName(*Doc, row.Alias, row.Language, row.Country, row.UILanguage, row.UICountry),
        QLatin1String(row.Voice));
  }
}

TEST_F(VoiceCatalogue, DescriptionsMessagesAndVoiceFields) {
  const pugi::xml_node it =
      SelectNode(*Doc, "/VoiceMgr/languages/language[@id='it']/country[@id='IT']");
  ASSERT_TRUE(it);
  // An exact match of language and country comes first.
  EXPECT_EQ(GetLanguageDescription(it, "it", "IT"), "Italiano (Italia)");
  EXPECT_EQ(GetLanguageDescription(it, "en", "GB"), "Italian (Italy)");
  // With no en-US entry, the first "en" description is used, not the one without a country.
  EXPECT_EQ(GetLanguageDescription(it, "en", "US"), "Italian (Italy)");
  // With no "fr" entry at all, the description marked as default is used.
  EXPECT_EQ(GetLanguageDescription(it, "fr", "FR"), "Italiano (Italia)");
  // A country with no descriptions gives "".
  EXPECT_EQ(GetLanguageDescription(SelectNode(*Doc, "//country[@id='US']"), "it", "IT"), "");

  // The code joins the language and country ids with a dash.
  EXPECT_EQ(GetLanguageCodeByDescription(*Doc, "Inglese"), "en-GB");
  EXPECT_EQ(GetLanguageCodeByDescription(*Doc, "Italiano (Svizzera)"), "it-CH");
  EXPECT_EQ(GetLanguageCodeByDescription(*Doc, "Klingon"), "");

  EXPECT_EQ(ReadTestMessage(*Doc, "it", "CH"), QString::fromUtf8("Grüezi"));
  // Empty language and country read the defaults, it-IT; "en" alone reads GB.
  EXPECT_EQ(ReadTestMessage(*Doc, "", ""), "Ciao");
  EXPECT_EQ(ReadTestMessage(*Doc, "en", ""), "Hello");
  // An unknown country gives "" here, with no fallback to the default country.
  EXPECT_EQ(ReadTestMessage(*Doc, "en", "FR"), "");

  // The engine id is read from the voice even when no engine with that id is listed.
  EXPECT_EQ(GetVoiceEngineId(*Doc, "V2"), "E2");
  EXPECT_EQ(GetVoiceAlias(*Doc, "V3"), "carl");
  // A voice without an alias gives "", and so does an unknown voice.
  EXPECT_EQ(GetVoiceAlias(*Doc, "V4"), "");
  EXPECT_EQ(GetVoiceEngineId(*Doc, "nope"), "");
}

} // namespace
