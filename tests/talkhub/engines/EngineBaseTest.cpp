// The engine base: reading requests, rewriting texts (line breaks, universal prefixes) with their
// position maps, aliases, status and position events, and engine libraries.
#include "WrapBase.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <vector>

// Failures show texts as text.
[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

// An engine whose tags show what the base does with them.
class TTestEngine : public TSpeechEngine {
public:
  // The base path "/opt/engine" comes back from Base() with a trailing slash (checked in
  // StatusAndPositionEvents). Every log line the base writes is collected in Log, so tests can
  // compare the exact sequence of Begin/End entries.
  TTestEngine() : TSpeechEngine("/opt/engine") {
    EngineType = "TEST";
    OnLog = [this](const QString& Line) { Log << Line; };
  }
  // Counts how many requests got past parsing and validation. ReadsRequests expects exactly one
  // call per well-formed request, and the rejection tests expect the count to stay put.
  QString ExecuteTHRequest() override {
    ++Executed;
    return {};
  }
  QString QueryVoices() override { return {}; }
  QString SetAudioOutput(const QString&) override { return {}; }
  QString SetVolume(int) override { return {}; }
  QString SetPitch(int) override { return {}; }
  QString SetSpeed(int) override { return {}; }
  QString Stop() override { return {}; }
  // Only speed and voice have tags; every other prefix returns an empty string, which makes the
  // base drop the mark from the text ("UnsupportedMarkGoes"). Flag true is the opening form, false
  // the closing one. Both "%PARAM%" and "%param%" are replaced by the argument, as the rows
  // "<S=80>" and "[v:anna]" show.
  QString GetEnginePrefix(TUniversalPrefix Id, bool Flag) override {
    switch (Id) {
    case upSpeed:
      return Flag ? "<S=%PARAM%>" : "</S>";
    case upVoice:
      return Flag ? "[v:%param%]" : "[/v]";
    default:
      return {};
    }
  }
  // Counts sessions closed, then runs the base's own closing. EngineLibraries uses the count to
  // see whether DoneLibrary closed an open session, and that it closed it only once.
  void DoneSession() override {
    ++SessionsDone;
    TSpeechEngine::DoneSession();
  }

  // The protected state, for the checks.
  const QString& Text() const { return FText; }
  const TTextMapper& Mapper() const { return TextMapper; }
  // The last four strings go to a single multi-argument arg(), which fills %6 to %9 in one pass. A
  // voice or text that itself contains "%1" is therefore not substituted a second time.
  QString Fields() const {
    return QStringLiteral("output=%1 scan=%2 volume=%3 pitch=%4 speed=%5 voice=%6 internal=%7 "
                          "language=%8 text=%9")
        .arg(FOutput)
        .arg(FScan)
        .arg(FVolume)
        .arg(FPitch)
        .arg(FSpeed)
        .arg(FVoice, FVoiceInt, FLanguage, FText);
  }
  // Sets both the file to load and the error code InitLibrary returns when loading fails, so the
  // test can recognise its own code.
  void SetLibrary(const QString& File) {
    LibFileName = File;
    ERR_LibNotLoaded = "ERR_TEST_LibNotLoaded";
  }
  void OpenSession() { InitSession({}); }
  void Status(TVoiceStatus S) { SetStatus(S); }
  void Position(uint32_t P) { SetPosition(P); }
  QString Base() const { return BasePath; }

  int Executed = 0;
  int SessionsDone = 0;
  QStringList Log;
};

// A plain "say" request: no output file, scan off, pitch 50, speed 50, volume 75, language it-IT.
QString Say(const QString& Text) {
  return BuildRequestXML("say", "", false, 50, 50, 75, "it-IT", "", Text);
}

// Each row is a raw request and the fields it leaves in the engine. A value that is missing or not
// a number takes its default (volume 75, pitch 50, speed 50, scan 0). " 30 " is read as 30 and 999
// is kept, so there is no range check. The text is built only from CDATA sections, and "x" between
// them is dropped. The voice keeps only its plain text and drops its CDATA.
TEST(EngineBase, ReadsRequests) {
  const struct {
    const char* Name;
    const char* Xml;
    const char* Fields;
  } rows[] = {
      {"Everything",
       "<THRequest><command>say</command><output>/tmp/o.wav</output><scan>1</scan>"
       "<language>en-GB</language><pitch>10</pitch><speed>90</speed><volume>30</volume>"
       "<voice>anna</voice><voice_internal>Anna</voice_internal>"
       "<text><![CDATA[Hello]]></text></THRequest>",
       "output=/tmp/o.wav scan=1 volume=30 pitch=10 speed=90 voice=anna internal=Anna "
       "language=en-GB text=Hello"},
      {"MissingValuesTakeDefaults", "<THRequest><command>say</command></THRequest>",
       "output= scan=0 volume=75 pitch=50 speed=50 voice= internal= language= text="},
      {"NotNumbersTakeDefaultsNoRangeCheck",
       "<THRequest><volume>loud</volume><pitch> 30 </pitch><speed>999</speed></THRequest>",
       "output= scan=0 volume=75 pitch=30 speed=999 voice= internal= language= text="},
      {"PlainTextIsNotSpoken", "<THRequest><text>plain</text><scan>yes</scan></THRequest>",
       "output= scan=0 volume=75 pitch=50 speed=50 voice= internal= language= text="},
      {"CdataSplitAnywhere",
       "<THRequest><text><![CDATA[Ci]]>x<![CDATA[a]]><![CDATA[]]><![CDATA[o]]></text>"
       "<voice><![CDATA[ignored]]>kept</voice></THRequest>",
       "output= scan=0 volume=75 pitch=50 speed=50 voice=kept internal= language= text=Ciao"},
  };
  // A fresh engine per row, so fields from one row cannot carry into the next.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    TTestEngine e;
    EXPECT_EQ(e.ProcessXML(QString::fromUtf8(row.Xml)), "");
    EXPECT_EQ(e.Fields(), QString::fromUtf8(row.Fields));
    EXPECT_EQ(e.Executed, 1);
  }
}

// A malformed or foreign document must return ERR_Invalid_XML before any field is assigned or
// ExecuteTHRequest runs. The log still records the begin line, the raw request and the end line
// with the code.
TEST(EngineBase, RequestsThatAreNotRequestsChangeNothing) {
  TTestEngine e;
  ASSERT_EQ(e.ProcessXML(Say("Ciao")), "");
  const QString before = e.Fields();
  e.Log.clear();
  EXPECT_EQ(e.ProcessXML("<THRequest><command>say"), ERR_Invalid_XML);
  EXPECT_EQ(e.Log, (QStringList{"Base: Begin ProcessXML", "Base: <THRequest><command>say",
                                "Base: End ProcessXML res=ERR_Invalid_XML"}));
  // A document of another kind would otherwise speak the previous text again.
  EXPECT_EQ(e.ProcessXML("<Other><text><![CDATA[x]]></text></Other>"), ERR_Invalid_XML);
  EXPECT_EQ(e.Fields(), before);
  EXPECT_EQ(e.Executed, 1);

  // The request that is accepted holds VC_MaxRequestText characters of text plus its XML around
  // them, so the limit applies to the text, not the document. Exactly the limit passes; one more
  // is rejected and nothing is executed.
  EXPECT_EQ(e.ProcessXML(Say(QString(VC_MaxRequestText + 1, QLatin1Char('a')))), ERR_Text_Too_Long);
  EXPECT_EQ(e.Executed, 1);
  EXPECT_EQ(e.ProcessXML(Say(QString(VC_MaxRequestText, QLatin1Char('a')))), "");
  EXPECT_EQ(e.Executed, 2);
}

// A lone CR or LF each becomes CRLF, and an existing CRLF stays as it is. LF followed by CR counts
// as two breaks, so "a\n\rb" (4 characters) becomes "a\r\n\r\nb" (6 characters).
TEST(EngineBase, LineBreaksBecomeCrLf) {
  const struct {
    const char* Name;
    const char* Text;
    const char* Rewritten;
  } rows[] = {
      {"Cr", "a\rb", "a\r\nb"},
      {"Lf", "a\nb", "a\r\nb"},
      {"CrLfStays", "a\r\nb", "a\r\nb"},
      {"LfCr", "a\n\rb", "a\r\n\r\nb"},
      {"OnlyCrs", "\r\r\r", "\r\n\r\n\r\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    TTestEngine e;
    e.ProcessXML(Say(row.Text));
    EXPECT_EQ(e.Text(), QLatin1String(row.Rewritten));
    // A word after the break still maps to its own place in the request.
    const QString source = QString::fromLatin1(row.Text);
    // The last character of the rewritten text, the 'b', must map back to the 'b' of the request.
    // For "a\n\rb", GetRealPos(6) must give 4.
    if (source.endsWith('b')) {
      EXPECT_EQ(e.Mapper().GetRealPos(static_cast<int>(e.Text().size())), source.size());
    }
  }
}

// The mark's argument runs up to the next space. A closing form also swallows a word glued to it.
// A mark with no engine tag is removed, leaving both spaces. An unknown mark name is kept as it
// is. An empty argument at the end still makes a tag ("<S=>").
TEST(EngineBase, UniversalPrefixesBecomeTags) {
  const struct {
    const char* Name;
    const char* Text;
    const char* Rewritten;
    const char* Word; // a word whose position must map back to the request
  } rows[] = {
      {"ArgumentEndsAtTheSpace", "@(SPEED)@=80 ciao mondo", "<S=80> ciao mondo", "mondo"},
      {"OpenAndClose", "a @(SPEED)@=80 b @(SPEED)@/ c", "a <S=80> b </S> c", "c"},
      {"TwoArgumentsEachOnItsOwn", "@(SPEED)@=5 x @(SPEED)@=50 y @(SPEED)@=5 z",
       "<S=5> x <S=50> y <S=5> z", "z"},
      {"TwoDigitsAtTheEnd", "x @(SPEED)@=80", "x <S=80>", "x"},
      {"ClosingFormSwallowsAWordAfterIt", "a @(SPEED)@/word next", "a </S> next", "next"},
      {"UnsupportedMarkGoes", "a @(EMOT)@=gioia b", "a  b", "b"},
      {"OpeningFormsFirst", "@(VOICE)@/ x @(VOICE)@=anna y", "[/v] x [v:anna] y", "y"},
      {"UnknownMarkStays", "@(FOO)@=1 x", "@(FOO)@=1 x", "x"},
      {"MarkAtTheVeryEnd", "x @(SPEED)@=", "x <S=>", "x"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    TTestEngine e;
    const QString source = QString::fromUtf8(row.Text);
    e.ProcessXML(Say(source));
    EXPECT_EQ(e.Text(), QString::fromUtf8(row.Rewritten));
    const QString word = QString::fromUtf8(row.Word);
    // Both positions are 1-based. For "@(SPEED)@=80 ciao mondo", "mondo" sits at 13 in "<S=80>
    // ciao mondo" and must map back to 19 in the request.
    const int at = static_cast<int>(e.Text().lastIndexOf(word)) + 1;
    EXPECT_EQ(e.Mapper().GetRealPos(at), source.lastIndexOf(word) + 1);
  }
}

// IsUniversalPrefixAt takes a 1-based position. It is true only at 3 and 15, where "@(LANG)@" and
// "@(SCAN_OFF)@" begin. The cut-off "@(SCAN" at 28 is not a prefix, and positions 0 and 999,
// outside the text, give false.
TEST(EngineBase, PrefixesAreFoundAtTheirPlace) {
  const QString text = "ab@(LANG)@=it @(SCAN_OFF)@/@(SCAN";
  const std::vector<bool> expected = {false, false, true,  false, false, false, false,
                                      false, false, false, false, false, false, false,
                                      true,  false, false, false, false, false, false,
                                      false, false, false, false, false, false, false};
  for (int i = 0; i < static_cast<int>(expected.size()); ++i)
    EXPECT_EQ(TSpeechEngine::IsUniversalPrefixAt(text, i + 1), expected[static_cast<size_t>(i)])
        << "at " << i + 1;
  EXPECT_FALSE(TSpeechEngine::IsUniversalPrefixAt(text, 0));
  EXPECT_FALSE(TSpeechEngine::IsUniversalPrefixAt(text, 999));
}

// Before any alias is added, lookups return an empty string. Matching ignores case, and an empty
// alias is found through a voice registered with an empty alias. An unknown alias falls back to
// the first voice added ("Anna Rossi"). ResetVoiceAliases clears the list, so the fallback goes
// too.
TEST(EngineBase, VoiceAliases) {
  TTestEngine e;
  EXPECT_EQ(e.GetVoiceNameFromAlias("anna"), "");
  e.AddVoiceAlias("Anna Rossi", "anna");
  e.AddVoiceAlias("Bruno Bianchi", "bruno");
  e.AddVoiceAlias("Carla", "");
  EXPECT_EQ(e.GetVoiceNameFromAlias("bruno"), "Bruno Bianchi");
  EXPECT_EQ(e.GetVoiceNameFromAlias("BRUNO"), "Bruno Bianchi");
  EXPECT_EQ(e.GetVoiceNameFromAlias(""), "Carla");
  EXPECT_EQ(e.GetVoiceNameFromAlias("nobody"), "Anna Rossi");
  e.ResetVoiceAliases();
  EXPECT_EQ(e.GetVoiceNameFromAlias("nobody"), "");
}

// Setting the same status twice fires the event once, while the same position fires every time.
// Going to Idle resets the position to 0 without a position event.
TEST(EngineBase, StatusAndPositionEvents) {
  TTestEngine e;
  QStringList events;
  e.OnStatusChange = [&](int S) { events << QStringLiteral("status %1").arg(S); };
  e.OnPositionChange = [&](uint32_t P) { events << QStringLiteral("position %1").arg(P); };
  e.Status(VC_Status_Speaking);
  e.Status(VC_Status_Speaking);
  e.Position(7);
  e.Position(7);
  EXPECT_EQ(e.GetPosition(), 7u);
  e.Status(VC_Status_Idle);
  EXPECT_EQ(e.GetPosition(), 0u);
  EXPECT_EQ(events, (QStringList{"status 1", "position 7", "position 7", "status 0"}));
  EXPECT_EQ(e.GetStatus(), VC_Status_Idle);
  EXPECT_EQ(e.Base(), "/opt/engine/");
}

// dladdr finds the shared object that contains the symbol. An empty string is returned when it
// cannot tell.
QString LibraryOf(void* Symbol) {
  Dl_info info{};
  if (!dladdr(Symbol, &info) || !info.dli_fname)
    return {};
  return QFile::decodeName(info.dli_fname);
}

// With no library file, InitLibrary returns "" without loading anything. When a load fails,
// InitLibrary runs DoneLibrary itself, as the log order shows, and returns the code set in
// SetLibrary. A file that is not a library is logged with handle 0.
TEST(EngineBase, EngineLibraries) {
  TTestEngine e;
  // Without a library there is nothing to load.
  EXPECT_EQ(e.InitLibrary(), "");

  e.SetLibrary("/no/such/library.so");
  e.Log.clear();
  EXPECT_EQ(e.InitLibrary(), "ERR_TEST_LibNotLoaded");
  EXPECT_EQ(e.Log, (QStringList{"Base: Begin InitLibrary", "Base: Begin DoneLibrary",
                                "Base: End DoneLibrary",
                                "Base: End InitLibrary res=ERR_TEST_LibNotLoaded"}));

  QTemporaryDir dir;
  const QString notALibrary = dir.filePath("fake.so");
  QFile f(notALibrary);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a library");
  f.close();
  e.SetLibrary(notALibrary);
  e.Log.clear();
  EXPECT_EQ(e.InitLibrary(), "ERR_TEST_LibNotLoaded");
  EXPECT_TRUE(e.Log.contains("Base: Load library " + notALibrary + " = 0"));

  const QString libc = LibraryOf(reinterpret_cast<void*>(&std::fopen));
  ASSERT_FALSE(libc.isEmpty());
  e.SetLibrary(libc);
  e.Log.clear();
  EXPECT_EQ(e.InitLibrary(), "");
  // With a real library the log has five lines, and the fourth holds the load with its handle.
  // That handle text is kept so the matching "Free library" line can be checked below.
  ASSERT_EQ(e.Log.size(), 5);
  EXPECT_TRUE(e.Log[3].startsWith("Base: Load library " + libc + " = "));
  const QString handle = e.Log[3].section(" = ", 1);
  EXPECT_NE(handle, "0");

  // Unloading closes an open session first.
  e.OpenSession();
  e.Log.clear();
  // Unloading calls DoneSession for the open session before freeing the library. The second
  // DoneLibrary finds nothing open and does not count again.
  e.DoneLibrary();
  EXPECT_EQ(e.SessionsDone, 1);
  EXPECT_EQ(e.Log, (QStringList{"Base: Begin DoneLibrary", "Base: Free library " + handle,
                                "Base: End DoneLibrary"}));
  e.DoneLibrary();
  EXPECT_EQ(e.SessionsDone, 1);
}

} // namespace
