// The speech layer through the real synthesiser: its voices, WAV files, word positions, rates,
// skipping and queueing, on the silent device output or into files.
#include "SpeechLib.h"
#include "SpeechTestUtil.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>

using namespace sptest;

// Failures show texts as text.
[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

// Each test gets a fresh voice whose handlers record, in arrival order, word positions, the stream
// each word belongs to, and "start n"/"end n" stream events.
class SpeechVoice : public ::testing::Test {
protected:
  void SetUp() override {
    // Reading SilentOutput ties the test to the header initialiser that sets NW_SPEECH_OUTPUT to
    // silent before any voice is made.
    ASSERT_TRUE(SilentOutput);
    // The whole fixture needs the real synthesiser; without it every test stops here.
    ASSERT_TRUE(SpAvailable()) << "espeak-ng and its data must be installed";
    Voice = TSpVoice::Create();
    ASSERT_TRUE(Voice);
    Voice->OnWord = [this](uint32_t Stream, int Position, int) {
      Words.push_back(Position);
      WordStreams.push_back(Stream);
    };
    Voice->OnStartStream = [this](uint32_t Stream) {
      Events << QStringLiteral("start %1").arg(Stream);
    };
    Voice->OnEndStream = [this](uint32_t Stream) {
      Events << QStringLiteral("end %1").arg(Stream);
    };
  }

  // Speaks into a WAV file and returns it once the voice is done and the file complete.
  TWave SpeakToFile(const QString& Text, const QString& Name = QStringLiteral("out.wav")) {
    // Each call reuses one name by default, so the same file is rewritten each time.
    const QString path = Dir.File(Name);
    EXPECT_TRUE(Voice->SetOutputToWaveFile(path));
    Voice->Speak(Text);
    // The voice must finish before output leaves the file and before the file is read; otherwise
    // the header sizes may not yet agree with the data, and ReadWave returns Valid false.
    EXPECT_TRUE(Voice->WaitUntilDone(60000));
    Voice->SetOutputToDefaultDevice();
    return ReadWave(path);
  }

  // Holds the WAV files written by the tests.
  nwtest::TTempDir Dir;
  std::unique_ptr<TSpVoice> Voice;
  std::vector<int> Words;
  std::vector<uint32_t> WordStreams;
  QStringList Events;
};

// Also checks that voice queries ignore the case of values and that unknown values match nothing.
TEST(SpeechTokens, OneMaleAndOneFemaleVoicePerOfferedLanguage) {
  ASSERT_TRUE(SpAvailable());
  const QStringList languages = {"it-IT", "en-GB", "en-US", "fr-FR", "de-DE",
                                 "es-ES", "pt-PT", "pt-BR", "la-LA"};
  QStringList ids;
  for (const QString& l : languages) {
    SCOPED_TRACE(l.toStdString());
    for (const char* gender : {"Male", "Female"}) {
      const auto found =
          SpGetVoices(QStringLiteral("Language=%1;Gender=%2").arg(l, QLatin1String(gender)));
      // Exactly one token must match each language and gender pair.
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found.front().Vendor, "eSpeak NG");
      EXPECT_TRUE(found.front().Name.startsWith("eSpeak NG "));
      ids << found.front().Id;
    }
  }
  ids.removeDuplicates();
  // Nine languages with two genders give 18 ids; after duplicates are removed, that count shows
  // that no token served two pairs.
  EXPECT_EQ(ids.size(), 2 * languages.size());
  // An empty query matches every token.
  EXPECT_EQ(SpGetVoices("").size(), SpVoiceTokens().size());
  // Name matching ignores case: the query in capitals finds the voice that the next line names in
  // mixed case.
  ASSERT_EQ(SpGetVoices("name=ESPEAK NG ITALIAN FEMALE").size(), 1u);
  EXPECT_EQ(SpGetVoices("name=eSpeak NG Italian Female").front().Language, "it-IT");
  EXPECT_TRUE(SpGetVoices("Vendor=Somebody else").empty());
  EXPECT_TRUE(SpGetVoices("Age=Child").empty());
}

TEST_F(SpeechVoice, WritesACompleteWaveFile) {
  const QString path = Dir.File("cat.wav");
  // An older file of that name is replaced, not appended to.
  ASSERT_FALSE(Dir.Write("cat.wav", QByteArray(200000, 'x')).isEmpty());
  ASSERT_TRUE(Voice->SetOutputToWaveFile(path));
  Voice->Speak("Il gatto dorme sul divano.");
  ASSERT_TRUE(Voice->WaitUntilDone(60000));
  Voice->SetOutputToDefaultDevice();
  const TWave w = ReadWave(path);
  ASSERT_TRUE(w.Valid);
  EXPECT_EQ(w.Rate, 16000);
  EXPECT_EQ(w.Channels, 1);
  EXPECT_EQ(w.Bits, 16);
  // Five words at espeak-ng's normal rate: a little over a second.
  EXPECT_GT(w.Seconds(), 0.8);
  EXPECT_LT(w.Seconds(), 3.0);
  EXPECT_GT(w.Peak(), 3000);
  // These are the indexes of the first letters in "Il gatto dorme sul divano.": "Il" 0, "gatto" 3,
  // "dorme" 9, "sul" 15, "divano" 19.
  EXPECT_EQ(Words, (std::vector<int>{0, 3, 9, 15, 19}));
  // Streams are numbered from 1 on a fresh voice.
  EXPECT_EQ(Events, (QStringList{"start 1", "end 1"}));
}

TEST_F(SpeechVoice, AFileThatCannotBeMadeLeavesTheDevice) {
  // A folder cannot be opened as a file, and neither can a path whose parent folder is missing.
  // Either failure leaves the output on the device.
  EXPECT_FALSE(Voice->SetOutputToWaveFile(Dir.Path()));
  EXPECT_FALSE(Voice->SetOutputToWaveFile(Dir.File("no/such/folder/x.wav")));
  EXPECT_FALSE(Voice->OutputIsFile());
}

TEST_F(SpeechVoice, PositionsPointAtTheFirstCharacterOfWords) {
  const struct {
    const char* Name;
    const char* Text;
    // Rows without expected positions still require each reported position to be a word start and
    // to be later than the one before.
    std::vector<int> Positions; // empty: only checked to be word starts
  } rows[] = {
      {"AccentedItalian", "Perché è già così? Sì, è là.", {0, 7, 9, 13, 19, 23, 25}},
      {"LineBreaks", "Uno\r\ndue\ntre\r\rquattro", {0, 5, 9, 14}},
      {"SurrogatePair", "Un \xF0\x9D\x90\x80 gatto", {}},
      {"Markup",
       "<PITCH MIDDLE=\"0\">Ciao <RATE SPEED=\"5\">bel</RATE> <SILENCE MSEC=\"30\"/>mondo</PITCH>",
       {18, 39, 70}},
      {"Apostrophes", "L'albero dell'anno.", {0, 2, 9, 14}},
      {"Numbers", "Il 2026 \xC3\xA8 qui, 25,5 gradi.", {0, 3, 8, 10, 15, 20}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    Words.clear();
    const QString text = QString::fromUtf8(row.Text);
    ASSERT_TRUE(SpeakToFile(text).Valid);
    ASSERT_FALSE(Words.empty());
    for (size_t i = 0; i < Words.size(); ++i) {
      EXPECT_TRUE(IsWordStart(text, Words[i])) << "position " << Words[i];
      if (i > 0) {
        EXPECT_GT(Words[i], Words[i - 1]);
      }
    }
    if (!row.Positions.empty()) {
      EXPECT_EQ(Words, row.Positions);
    }
  }
}

// All 13 words must be reported, in text order, even where the synthesiser speaks two of them as
// one. The sample counts taken at each report must never go backwards.
TEST_F(SpeechVoice, WordsSpokenTogetherAreEachReportedInOrder) {
  // espeak-ng speaks "on the" and "in the" as one and reports only their first word.
  const auto english = SpGetVoices(QStringLiteral("Language=en-GB;Gender=Male"));
  ASSERT_EQ(english.size(), 1u);
  ASSERT_TRUE(Voice->SetVoice(english.front()));
  // The played-sample count at each word report.
  std::vector<int64_t> heard;
  Voice->OnWord = [&](uint32_t, int Position, int) {
    Words.push_back(Position);
    heard.push_back(Voice->PlayedSamples());
  };
  const QString text = QStringLiteral("I sat on the mat and in the box. Put it on the");
  ASSERT_TRUE(SpeakToFile(text).Valid);
  EXPECT_EQ(Words, (std::vector<int>{0, 2, 6, 9, 13, 17, 21, 24, 28, 33, 37, 40, 43}));
  EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
}

TEST_F(SpeechVoice, FasterRateSpeaksInLessTime) {
  const QString text = QStringLiteral("Oggi il cielo è sereno e il vento soffia piano.");
  Voice->SetRate(-10);
  const TWave slow = SpeakToFile(text, "slow.wav");
  Voice->SetRate(10);
  const TWave fast = SpeakToFile(text, "fast.wav");
  ASSERT_TRUE(slow.Valid && fast.Valid);
  // Rate 10 must take less than half the time of rate -10.
  EXPECT_LT(fast.Seconds() * 2, slow.Seconds());
  // Markup overrides the voice's rate for its content.
  const TWave marked = SpeakToFile("<RATE SPEED=\"-10\">" + text + "</RATE>", "marked.wav");
  // A RATE element of -10 around the text gives about the same length as the voice's own rate of
  // -10, within 0.2 s.
  EXPECT_NEAR(marked.Seconds(), slow.Seconds(), 0.2);
}

TEST_F(SpeechVoice, VolumeAndSilence) {
  Voice->SetVolume(0);
  const TWave mute = SpeakToFile("Silenzio.", "mute.wav");
  ASSERT_TRUE(mute.Valid);
  // Volume 0 still produces audio of normal length, more than 1000 samples, but every sample is
  // zero.
  EXPECT_GT(mute.Samples.size(), 1000u);
  EXPECT_EQ(mute.Peak(), 0);

  Voice->SetVolume(100);
  const TWave plain = SpeakToFile("Uno due.", "plain.wav");
  const TWave paused = SpeakToFile("Uno <SILENCE MSEC=\"1000\"/>due.", "paused.wav");
  // A 1000 ms silence lengthens the file by one second, within 0.15 s.
  EXPECT_NEAR(paused.Seconds() - plain.Seconds(), 1.0, 0.15);
  const TWave quiet = SpeakToFile("<VOLUME LEVEL=\"25\">Uno due.</VOLUME>", "quiet.wav");
  // Level 25 scales the peak to about a quarter of full volume.
  EXPECT_NEAR(double(quiet.Peak()) / plain.Peak(), 0.25, 0.05);
}

TEST_F(SpeechVoice, SkipToTheEndStopsTheSoundAtOnce) {
  Voice->Speak("Questa frase è piuttosto lunga, e la voce la pronuncia con calma, parola per "
               "parola, fino alla fine.");
  // Waiting for two words makes sure playback is under way before the skip.
  ASSERT_TRUE(WaitFor([&] { return Words.size() >= 2; }));
  // INT_MAX skips past every remaining sentence.
  Voice->Skip(INT_MAX);
  // Ended without waiting for any audio.
  EXPECT_TRUE(Voice->WaitUntilDone(50));
  const int64_t played = Voice->PlayedSamples();
  const size_t words = Words.size();
  // Gives any late audio or word events 100 ms and one pass of the event loop to show up; none
  // may.
  QThread::msleep(100);
  QCoreApplication::processEvents();
  EXPECT_EQ(Voice->PlayedSamples(), played);
  EXPECT_EQ(Words.size(), words);
  // The skipped stream still ends normally, with a single end event.
  EXPECT_EQ(Events, (QStringList{"start 1", "end 1"}));
}

TEST_F(SpeechVoice, SkipMovesOnBySentences) {
  const QString text = QStringLiteral("Uno due tre quattro. Cinque sei. Sette otto.");
  Voice->Speak(text);
  ASSERT_TRUE(WaitFor([&] { return !Words.empty(); }));
  // Skipping one sentence while the first is heard drops the rest of that sentence.
  Voice->Skip(1);
  ASSERT_TRUE(WaitFor([&] { return Voice->IsDone(); }));
  // "due", "tre" and "quattro" are never heard.
  EXPECT_EQ(Words, (std::vector<int>{0, 21, 28, 33, 39}));

  // Before anything is heard (and perhaps before it is synthesised) the first sentence is the
  // one being spoken.
  Words.clear();
  Voice->Speak(QStringLiteral("Uno. Due."));
  // A skip made straight after Speak, before any word, still counts the first sentence as current,
  // so only "Due" at 5 is heard.
  Voice->Skip(1);
  ASSERT_TRUE(WaitFor([&] { return Voice->IsDone(); }));
  EXPECT_EQ(Words, (std::vector<int>{5}));
}

TEST_F(SpeechVoice, StreamsFollowEachOther) {
  ASSERT_TRUE(Voice->SetOutputToWaveFile(Dir.File("two.wav")));
  const uint32_t first = Voice->Speak("Primo testo.");
  const uint32_t second = Voice->Speak("Secondo.");
  ASSERT_TRUE(Voice->WaitUntilDone(60000));
  // Speak returns consecutive stream numbers, and the texts are spoken in the order queued.
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(Events.filter("end"), (QStringList{"end 1", "end 2"}));
  // Positions restart at 0 for each stream; WordStreams tells which text each one belongs to.
  EXPECT_EQ(Words, (std::vector<int>{0, 6, 0}));
  EXPECT_EQ(WordStreams, (std::vector<uint32_t>{1, 1, 2}));
}

TEST_F(SpeechVoice, AnEmptyTextIsAStreamWithoutAudio) {
  Voice->Speak("");
  // Text that is only spaces and markup gives a stream with start and end events but no words.
  Voice->Speak("   <RATE SPEED=\"2\"> </RATE>");
  ASSERT_TRUE(Voice->WaitUntilDone(5000));
  EXPECT_EQ(Events, (QStringList{"start 1", "end 1", "start 2", "end 2"}));
  EXPECT_TRUE(Words.empty());
}

TEST_F(SpeechVoice, HandlersMayDeleteTheVoice) {
  // The handler destroys the voice from inside its own callback. The test only needs this not to
  // crash and the pointer to become null.
  Voice->OnWord = [this](uint32_t, int, int) { Voice.reset(); };
  Voice->Speak("Uno due tre.");
  ASSERT_TRUE(WaitFor([&] { return !Voice; }));
  // The synthesis thread drops the stream; a new voice speaks normally.
  Voice = TSpVoice::Create();
  Events.clear();
  // A new voice made after one was destroyed in a handler runs a stream to its end.
  Voice->OnEndStream = [this](uint32_t) { Events << "end"; };
  Voice->Speak("Quattro.");
  ASSERT_TRUE(WaitFor([&] { return Voice->IsDone(); }));
  EXPECT_EQ(Events, QStringList{"end"});
}

TEST_F(SpeechVoice, AVoiceGoneMidTextLeavesAWholeFile) {
  const QString path = Dir.File("cut.wav");
  ASSERT_TRUE(Voice->SetOutputToWaveFile(path));
  // 200 repeats keep the voice speaking well past the point where it is destroyed.
  Voice->Speak(QString("Una frase. ").repeated(200));
  ASSERT_TRUE(WaitFor([&] { return Words.size() > 3; }));
  // Destroying the voice mid-text must finish the file, so ReadWave finds header sizes that agree
  // with its length.
  Voice.reset();
  const TWave w = ReadWave(path);
  EXPECT_TRUE(w.Valid);
}

} // namespace
