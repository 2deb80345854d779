// The second engine family with its real libraries: Flite (loaded with dlopen) and Festival (a
// child process). Each engine is tried when its Debian package is installed and skipped, saying
// which package is missing, when it is not.
#include "SpeechTestUtil.h"
#include "TestSupport.h"
#include "WrapFestival.h"
#include "WrapFlite.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace sptest;

[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

// One engine under test: the voice name it must list, the package named when the voice is missing,
// a request language, a two-line text, and a factory for a fresh engine.
struct TEngineRow {
  const char* Name;
  const char* Package; // what scripts/setup installs for it
  const char* Voice;
  const char* Language;
  const char* Text;
  std::function<std::unique_ptr<TEngineLib>()> Make;
};

// Both Festival rows build the same engine class; the voice in each request picks the language.
// The table is static, so ValuesIn and the test names see the same rows.
const std::vector<TEngineRow>& Engines() {
  static const std::vector<TEngineRow> rows = {
      {"Flite", "libflite1", "Flite US English slt Female", "en-US",
       "Hello there, my dear friend.\nHow are you today?",
       [] { return std::make_unique<TEngineFlite>(QString()); }},
      {"FestivalItalian", "festival festvox-italp16k", "Festival Italian lp Male", "it-IT",
       "Il gatto mangia il pesce,\npoi dorme sul divano.",
       [] { return std::make_unique<TEngineFestival>(QString()); }},
      {"FestivalEnglish", "festival festvox-us-slt-hts", "Festival US English slt Female", "en-US",
       "Hello there, my dear friend.\nHow are you today?",
       [] { return std::make_unique<TEngineFestival>(QString()); }},
  };
  return rows;
}

// The request also carries voice_internal with the row's voice. BuildRequestXML is given an empty
// voice, so this is the engine's only source for the voice.
QString Request(const TEngineRow& Row, const QString& Text, const QString& Output = {},
                const QString& Command = QStringLiteral("say")) {
  const TXMLDocumentPtr doc = LoadXMLFromString(BuildRequestXML(
      Command, Output, false, 50, 50, 75, QString::fromLatin1(Row.Language), "", Text));
  AddChildWithText(doc->document_element(), "voice_internal", QString::fromLatin1(Row.Voice));
  return SaveXMLToString(*doc, false);
}

class LibEngine : public ::testing::TestWithParam<TEngineRow> {
protected:
  // The status-0 callback reads the WAV file at that moment, so a test can tell whether the file
  // was already whole when status 0 came. If QueryVoices does not list the row's voice, the test
  // is skipped and names the package to install.
  void SetUp() override {
    ASSERT_TRUE(SilentOutput);
    Engine = GetParam().Make();
    Engine->OnStatusChange = [this](int S) {
      Statuses.push_back(S);
      if (S == 0 && !WavePath.isEmpty())
        WaveAtStatus0 = ReadWave(WavePath);
    };
    Engine->OnPositionChange = [this](uint32_t P) { Positions.push_back(static_cast<int>(P)); };
    Engine->OnLog = [this](const QString& L) { Log << L; };
    const TXMLDocumentPtr voices = LoadXMLFromString(Engine->QueryVoices());
    bool listed = false;
    for (const pugi::xpath_node& v : SelectNodes(*voices, "/Talkhub/data/voices/voice"))
      listed |= GetChildText(v.node(), "name", xtkText) == QLatin1String(GetParam().Voice);
    if (!listed)
      GTEST_SKIP() << GetParam().Voice << " is not installed: scripts/setup installs "
                   << GetParam().Package;
  }

  // Clears earlier events, speaks into a file in the temporary folder, and waits until the last
  // status is 0. It returns the file as read at that moment, not as it is later.
  TWave SpeakToFile(const QString& Text, const QString& Name = "out.wav") {
    WavePath = Dir.File(Name);
    Statuses.clear();
    Positions.clear();
    EXPECT_EQ(Engine->ProcessXML(Request(GetParam(), Text, WavePath)), "");
    EXPECT_TRUE(WaitFor([&] { return !Statuses.empty() && Statuses.back() == 0; }));
    return WaveAtStatus0;
  }

  nwtest::TTempDir Dir;
  std::unique_ptr<TEngineLib> Engine;
  std::vector<int> Statuses;
  std::vector<int> Positions;
  QStringList Log;
  QString WavePath;
  TWave WaveAtStatus0;
};

// Word starts of a text (1-based), as a client counts them.
std::vector<int> WordStarts(const QString& Text) {
  // Starts are 1-based, as the engine's positions are.
  std::vector<int> starts;
  for (int i = 0; i < Text.size(); ++i)
    if (IsWordStart(Text, i))
      starts.push_back(i + 1);
  return starts;
}

// Exactly one status 1 then 0 is expected, and a 16 kHz file that is between 1.5 and 8 seconds
// long and not silent. The positions are compared with the word starts of the original text,
// though the engine spoke a copy whose line break had become CRLF.
TEST_P(LibEngine, SpeaksIntoAWaveFileWithEveryWordInOrder) {
  const QString text = QString::fromUtf8(GetParam().Text);
  const TWave w = SpeakToFile(text);
  EXPECT_EQ(Statuses, (std::vector<int>{1, 0}));
  ASSERT_TRUE(w.Valid) << "the file is whole when status 0 arrives";
  EXPECT_EQ(w.Rate, 16000);
  EXPECT_GT(w.Seconds(), 1.5);
  EXPECT_LT(w.Seconds(), 8.0);
  EXPECT_GT(w.Peak(), 3000) << "not silent";
  // In the request's text as the engine got it (its line break rewritten and mapped back).
  EXPECT_EQ(Positions, WordStarts(text)) << Log.join('\n').toStdString();
}

// Each position must be a word start or a non-space character after a space or at the start, for
// symbols read out as words. The last position must be "end", so nothing after the markup was cut
// off.
TEST_P(LibEngine, ControlSyntaxOfTheLibraryIsSpokenAsText) {
  // Festival's Scheme, a quote that would end its string, backslashes, SSML and universal marks.
  const QString text = QStringLiteral(
      "Say (quit) \"now\" \\ back <speak>tag</speak> @(SPEED)@=90 fast @(SPEED)@/ end");
  const TWave w = SpeakToFile(text);
  ASSERT_TRUE(w.Valid);
  EXPECT_GT(w.Seconds(), 2.0) << "all of it was spoken";
  EXPECT_FALSE(Positions.empty());
  // Each at a word, or at a symbol that is read out as one.
  for (const int p : Positions)
    EXPECT_TRUE(IsWordStart(text, p - 1) || (p >= 1 && p <= text.size() && !text[p - 1].isSpace() &&
                                             (p == 1 || text[p - 2].isSpace())))
        << p;
  EXPECT_EQ(Positions.back(), text.lastIndexOf(QLatin1String("end")) + 1);
  // The engine is still there for the next text.
  EXPECT_TRUE(SpeakToFile(QStringLiteral("Again.")).Valid);
}

// WavePath is cleared so the status-0 callback reads no file. Stop must return in under 100 ms,
// having already reported status 0. The always-false WaitFor then serves as a 500 ms wait, after
// which no further positions or statuses may have arrived.
TEST_P(LibEngine, StopsWithinATenthOfASecond) {
  WavePath.clear();
  ASSERT_EQ(Engine->ProcessXML(Request(
                GetParam(), QStringLiteral("One two three four five six seven eight nine ten "
                                           "eleven twelve thirteen fourteen fifteen."))),
            "");
  ASSERT_TRUE(WaitFor([&] { return Positions.size() >= 2; }));
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(Engine->Stop(), "");
  EXPECT_LT(clock.elapsed(), 100);
  EXPECT_EQ(Statuses, (std::vector<int>{1, 0}));
  const size_t heard = Positions.size();
  WaitFor([] { return false; }, 500);
  EXPECT_EQ(Positions.size(), heard) << "nothing more of that text";
  EXPECT_EQ(Statuses, (std::vector<int>{1, 0}));
}

// "say_queue" adds a text behind the one speaking. Positions restart for each text: "One two."
// gives 1 and 5, "Three four." gives 1 and 7. The pair produces one status 1/0 and one text-end
// event.
TEST_P(LibEngine, QueuedTextFollowsWithItsOwnPositions) {
  WavePath.clear();
  int textEnds = 0;
  Engine->OnTextEnd = [&] { ++textEnds; };
  ASSERT_EQ(Engine->ProcessXML(Request(GetParam(), QStringLiteral("One two."))), "");
  ASSERT_EQ(Engine->ProcessXML(Request(GetParam(), QStringLiteral("Three four."), {},
                                       QStringLiteral("say_queue"))),
            "");
  ASSERT_TRUE(WaitFor([&] { return !Statuses.empty() && Statuses.back() == 0; }));
  EXPECT_EQ(Statuses, (std::vector<int>{1, 0}));
  EXPECT_EQ(Positions, (std::vector<int>{1, 5, 1, 7}));
  EXPECT_EQ(textEnds, 1);
}

// Each instance is named after its row, such as Real/LibEngine.Flite.
INSTANTIATE_TEST_SUITE_P(Real, LibEngine, ::testing::ValuesIn(Engines()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The variables point both engines at a library and a program that do not exist. Each engine then
// reports unavailable, answers QueryVoices with result 0 and no voices, and refuses a "say" with
// its own error code. The variables are unset at the end so later tests use the real ones.
TEST(LibEngineMissing, AMissingLibraryLeavesTheEngineWithoutVoices) {
  qputenv("NW_FLITE_LIBRARY", "libflite-not-here.so.1");
  qputenv("NW_FESTIVAL_PROGRAM", "festival-not-here");
  std::vector<std::unique_ptr<TEngineLib>> engines;
  engines.push_back(std::make_unique<TEngineFlite>(QString()));
  engines.push_back(std::make_unique<TEngineFestival>(QString()));
  for (auto& e : engines) {
    SCOPED_TRACE(e->EngineType.toStdString());
    EXPECT_FALSE(e->Available());
    const TXMLDocumentPtr reply = LoadXMLFromString(e->QueryVoices());
    ASSERT_TRUE(reply);
    EXPECT_EQ(GetChildText(reply->child("Talkhub"), "result", xtkText), "0");
    EXPECT_TRUE(SelectNodes(*reply, "/Talkhub/data/voices/voice").empty());
    EXPECT_EQ(e->ProcessXML(QStringLiteral("<THRequest><command>say</command><voice_internal>x"
                                           "</voice_internal><text><![CDATA[Hi]]></text>"
                                           "</THRequest>")),
              e->EngineType == QLatin1String("FLITE") ? QStringLiteral("ERR_FLITE_LibNotLoaded")
                                                      : QStringLiteral("ERR_FESTIVAL_NotRunning"));
  }
  qunsetenv("NW_FLITE_LIBRARY");
  qunsetenv("NW_FESTIVAL_PROGRAM");
}

// SplitSentences gives (start, length) pairs, each sentence keeping its trailing space: "One. " is
// (0,5). A point inside a number does not split. CRLF ends a sentence and belongs to it, giving
// (0,3) for "a\r\n". SchemeString quotes the text, escapes the quote and the backslash, and turns
// the control character into a space.
TEST(LibEngineText, SentencesAndSchemeStrings) {
  using P = std::vector<std::pair<int, int>>;
  EXPECT_EQ(TEngineLib::SplitSentences(QStringLiteral("One. Two? Three")),
            (P{{0, 5}, {5, 5}, {10, 5}}));
  EXPECT_EQ(TEngineLib::SplitSentences(QStringLiteral("Pi is 3.14 and e is 2.71 here")),
            (P{{0, 29}}));
  EXPECT_EQ(TEngineLib::SplitSentences(QStringLiteral("a\r\nb")), (P{{0, 3}, {3, 1}}));
  EXPECT_EQ(TEngineFestival::SchemeString(QStringLiteral("a \"b\" \\c\x01")),
            QByteArray("\"a \\\"b\\\" \\\\c \""));
}

} // namespace
