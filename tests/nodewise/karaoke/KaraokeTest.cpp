// The karaoke controller and the rich text front-end reading with the real voice server (a
// private one per test, speaking silently).

#include "KaraokeTestUtil.h"
#include "SpeechTestUtil.h"
#include "mod_LexiconManager.h"
#include "mod_SmartKaraoke.h"
#include "mod_VoiceClient.h"
#include "mod_VoiceStyles.h"

#include <QElapsedTimer>

#include <set>

#include <gtest/gtest.h>

using namespace kktest;
using sptest::WaitFor;

namespace {

struct TReading {
  sptest::TPrivateServer Server;
  std::unique_ptr<TVoiceClient> Client;
  TRichEdit Edit;
  TRecordingView View;
  TRichViewFrontEnd FrontEnd;
  TSmartKaraoke Karaoke;
  QString PictureName;

  TReading() {
    Client = Server.ConnectedClient();
    Client->SelectLanguageByCode(QStringLiteral("it-IT"));
    FrontEnd.SetView(&View);
    FrontEnd.SetRichViewEdit(&Edit);
    Karaoke.SetDelayPlay(50);
    Karaoke.SetVoiceClient(Client.get());
    Karaoke.SetFrontEnd(&FrontEnd);
  }
  ~TReading() {
    Karaoke.ActionStop();
    Karaoke.SetFrontEnd(nullptr);
    Karaoke.SetVoiceClient(nullptr);
    Client->Disconnect();
  }

  // Three sentences, a picture read as "il cane" and a table with an empty cell.
  void BuildItalianText() {
    TDocBuilder b(Edit);
    b.Text(QStringLiteral("Il gatto dorme sul divano. "));
    PictureName = b.Picture();
    b.Text(QStringLiteral(" La casa è grande e bella."));
    b.Table(1, 2, [&](int, int c, QTextCursor& cell) {
      if (c == 0)
        b.Text(cell, QStringLiteral("Rosso e verde."));
    });
    FrontEnd.AddImageAlias(PictureName, QStringLiteral("il cane"));
  }

  std::vector<TRecordingView::TShown> Words() const {
    std::vector<TRecordingView::TShown> w;
    for (const auto& s : View.Shown)
      if (!s.Sentence)
        w.push_back(s);
    return w;
  }
  // What was lit, as written (a picture as its alias).
  QStringList WordTexts() const {
    QStringList t;
    for (const auto& w : Words()) {
      const QString text = DocText(Edit, w.Start, w.End);
      t << (text == QString(QChar(0xFFFC)) ? FrontEnd.ImageAliases().GetReadString(PictureName)
                                           : text);
    }
    return t;
  }
  QStringList SentenceTexts() const {
    QStringList t;
    for (const auto& s : View.Shown)
      if (s.Sentence)
        t << FrontEnd.BuildSpokenText(s.Start, s.End);
    return t;
  }
  bool WaitForWords(size_t N) {
    return WaitFor([&] { return Words().size() >= N; });
  }
};

} // namespace

TEST(Karaoke, ReadsAnItalianTextToTheEndEveryWordLitOnceInOrder) {
  TReading r;
  r.BuildItalianText();
  int modeChanges = 0;
  r.Karaoke.OnModeChange = [&] { ++modeChanges; };
  r.Karaoke.ActionPlay();
  ASSERT_TRUE(WaitFor([&] { return modeChanges == 2 && !r.Karaoke.PlayMode(); }))
      << r.WordTexts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(
      r.SentenceTexts(),
      (QStringList{QStringLiteral("Il gatto dorme sul divano."), QStringLiteral("il cane"),
                   QStringLiteral("La casa è grande e bella."), QStringLiteral("Rosso e verde.")}));
  EXPECT_EQ(r.WordTexts(),
            (QStringList{QStringLiteral("Il"), QStringLiteral("gatto"), QStringLiteral("dorme"),
                         QStringLiteral("sul"), QStringLiteral("divano"), QStringLiteral("il cane"),
                         QStringLiteral("La"), QStringLiteral("casa"), QStringLiteral("è"),
                         QStringLiteral("grande"), QStringLiteral("e"), QStringLiteral("bella"),
                         QStringLiteral("Rosso"), QStringLiteral("e"), QStringLiteral("verde")}));
  const auto words = r.Words();
  for (size_t i = 1; i < words.size(); ++i)
    EXPECT_LT(words[i - 1].Start, words[i].Start);
  EXPECT_EQ(r.Karaoke.State(), TSmartKaraoke::ksIdle);
}

TEST(Karaoke, PauseAndResumeGoOnFromTheWordLit) {
  TReading r;
  TDocBuilder(r.Edit).Text(
      QStringLiteral("Uno due tre quattro cinque sei sette otto nove dieci undici dodici."));
  r.Karaoke.ActionPlay();
  ASSERT_TRUE(r.WaitForWords(3));
  r.Karaoke.ActionPause();
  ASSERT_TRUE(r.Karaoke.Paused());
  const auto pausedAt = r.Words().back();
  ASSERT_TRUE(WaitFor([&] { return !r.Client->IsTalking(); }));
  // The stopped speech reports nothing more.
  const size_t count = r.Words().size();
  WaitFor([] { return false; }, 400);
  EXPECT_EQ(r.Words().size(), count);
  r.Karaoke.ActionPause();
  ASSERT_TRUE(WaitFor([&] { return !r.Karaoke.PlayMode(); }));
  const auto words = r.Words();
  ASSERT_GT(words.size(), count);
  // Reading went on at the word where it stood (lit again) and on to the end.
  EXPECT_EQ(words[count].Start, pausedAt.Start);
  EXPECT_EQ(r.WordTexts().back(), QStringLiteral("dodici"));
}

TEST(Karaoke, NextAndPreviousWaitTheirDelaysAndSpeakOnlyTheLastSentenceChosen) {
  TReading r;
  TDocBuilder(r.Edit).Text(QStringLiteral(
      "Prima frase lunga con molte parole da leggere. Seconda frase. Terza frase. Quarta."));
  r.Karaoke.SetDelayNext(400);
  r.Karaoke.SetDelayPrev(800);
  r.Karaoke.ActionPlay();
  ASSERT_TRUE(r.WaitForWords(2));
  QElapsedTimer clock;
  clock.start();
  r.Karaoke.ActionNext();
  r.Karaoke.ActionNext(); // twice quickly: the third sentence
  EXPECT_EQ(r.Karaoke.State(), TSmartKaraoke::ksWaiting);
  const size_t before = r.Words().size();
  ASSERT_TRUE(r.WaitForWords(before + 1));
  EXPECT_GE(clock.elapsed(), 400);
  EXPECT_EQ(r.WordTexts()[int(before)], QStringLiteral("Terza"));
  // From inside a sentence, previous reads it again from its start.
  ASSERT_TRUE(r.WaitForWords(before + 2));
  clock.restart();
  r.Karaoke.ActionPrev();
  const size_t again = r.Words().size();
  ASSERT_TRUE(r.WaitForWords(again + 1));
  EXPECT_GE(clock.elapsed(), 800);
  EXPECT_EQ(r.WordTexts()[int(again)], QStringLiteral("Terza"));
  ASSERT_TRUE(WaitFor([&] { return !r.Karaoke.PlayMode(); }));
  EXPECT_EQ(r.SentenceTexts().back(), QStringLiteral("Quarta."));
  EXPECT_FALSE(r.WordTexts().contains(QStringLiteral("Seconda"))); // passed over, never spoken
}

TEST(Karaoke, StopInTheMiddleLeavesTheTextExactlyAsItWas) {
  TReading r;
  r.BuildItalianText();
  QTextDocument* doc = r.Edit.Document();
  QTextCursor(doc).insertText(QStringLiteral("Sì. "));
  doc->setModified(false);
  const QByteArray stream = r.Edit.SaveStream();
  const int undo = doc->availableUndoSteps();
  r.View.Anchor = r.View.Caret = 0;
  r.Karaoke.ActionPlay();
  ASSERT_TRUE(r.WaitForWords(4));
  EXPECT_TRUE(r.View.IsReadOnly);
  r.Karaoke.ActionStop();
  EXPECT_FALSE(r.Karaoke.PlayMode());
  EXPECT_EQ(r.Edit.SaveStream(), stream);
  EXPECT_FALSE(doc->isModified());
  EXPECT_EQ(doc->availableUndoSteps(), undo);
  EXPECT_EQ(r.View.Anchor, 0);
  EXPECT_EQ(r.View.Caret, 0);
  EXPECT_FALSE(r.View.IsReadOnly);
  // Nothing of the stopped speech reaches the text afterwards.
  const size_t shown = r.View.Shown.size();
  WaitFor([] { return false; }, 500);
  EXPECT_EQ(r.View.Shown.size(), shown);
}

TEST(Karaoke, ALexiconRewritesAWordAndTheWordLitIsTheOneWritten) {
  TReading r;
  nwtest::TTempDir dir;
  dir.Write(QStringLiteral("sigle.ldm"), "[Words]\n1=it|ONU|organizzazione delle nazioni unite\n");
  dir.Write(QStringLiteral("order.ini"), "[Lexicons]\nsigle=1\n");
  TLexiconManager lexicons;
  lexicons.LoadLexiconsFromFolder(dir.Path(), dir.File(QStringLiteral("order.ini")));
  r.Client->LexiconManager = &lexicons;
  TDocBuilder(r.Edit).Text(QStringLiteral("La ONU decide oggi."));
  r.Karaoke.ActionPlay();
  ASSERT_TRUE(WaitFor([&] { return r.Karaoke.State() == TSmartKaraoke::ksIdle; }));
  r.Client->LexiconManager = nullptr;
  EXPECT_EQ(r.WordTexts(), (QStringList{QStringLiteral("La"), QStringLiteral("ONU"),
                                        QStringLiteral("decide"), QStringLiteral("oggi")}));
}

// The speech of a 16-bit WAV file without its header and the silence at both ends (blanks and
// marks around a text may add a few silent samples).
static QByteArray Samples(const QByteArray& Wav) {
  if (Wav.size() <= 44)
    return {};
  const auto* s = reinterpret_cast<const qint16*>(Wav.constData() + 44);
  qsizetype n = (Wav.size() - 44) / 2, first = 0;
  while (first < n && std::abs(s[first]) < 8)
    ++first;
  while (n > first && std::abs(s[n - 1]) < 8)
    --n;
  return QByteArray(reinterpret_cast<const char*>(s + first), (n - first) * 2);
}

// Speech A is nearer to B than to C in length and in how often it crosses zero (the voice's
// pitch). The voice changes between the pieces of one text, so the samples are not those of a
// text spoken whole (the resampler runs on across the pieces), but the voice is unmistakable.
static ::testing::AssertionResult Resembles(const QByteArray& A, const QByteArray& B,
                                            const QByteArray& C) {
  const auto features = [](const QByteArray& S) {
    const auto* p = reinterpret_cast<const qint16*>(S.constData());
    const qsizetype n = S.size() / 2;
    qsizetype crossings = 0;
    for (qsizetype i = 1; i < n; ++i)
      crossings += (p[i - 1] < 0) != (p[i] < 0);
    return std::pair<double, double>(double(n), n ? 1000.0 * double(crossings) / double(n) : 0);
  };
  const auto [la, za] = features(A);
  const auto [lb, zb] = features(B);
  const auto [lc, zc] = features(C);
  const double toB = std::abs(la - lb) / lb + std::abs(za - zb) / zb;
  const double toC = std::abs(la - lc) / lc + std::abs(za - zc) / zc;
  if (toB < toC / 3)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "length " << la << " zero crossings " << za << "; like: " << lb << ", " << zb
         << "; unlike: " << lc << ", " << zc;
}

TEST(Karaoke, AVoiceStyleChangesTheVoiceAndLanguageWithinOneRequest) {
  TReading r;
  TDocBuilder b(r.Edit);
  TRichTextStyle marked;
  marked.VoiceStyle = true;
  marked.VoiceColor = 0x0000FF;
  const int style = r.Edit.AddStyle(marked);
  b.Styled(QStringLiteral("uno due tre quattro"), style);
  TVoiceStylesProvider styles;
  styles.Add(); // base: the client's voice
  TVoiceStyle& other = styles.Add();
  other.Color = 0x0000FF;
  other.Options = {voChangeVoice};
  other.Voice = QStringLiteral("Marco");
  r.FrontEnd.VoiceStylesProvider = &styles;
  const QString styledText = r.FrontEnd.FullText();
  ASSERT_TRUE(styledText.contains(QStringLiteral("@(VOICE)@=Marco")));

  // The request names Chiara; the text's marks change to Marco for the run.
  nwtest::TTempDir dir;
  const auto wave = [&](const QString& Voice, const QString& Text, const QString& Name) {
    r.Client->SelectVoiceByName(Voice);
    EXPECT_EQ(r.Client->GetCurrentVoiceName(), Voice);
    EXPECT_TRUE(r.Client->CreateWave(dir.File(Name), Text))
        << r.Client->AudioFileError().toStdString();
    return Samples(nwtest::ReadAll(dir.File(Name)));
  };
  const QByteArray styled =
      wave(QStringLiteral("Chiara"), styledText, QStringLiteral("styled.wav"));
  const QByteArray marco =
      wave(QStringLiteral("Marco"), QStringLiteral("uno due tre quattro"), QStringLiteral("m.wav"));
  const QByteArray chiara = wave(QStringLiteral("Chiara"), QStringLiteral("uno due tre quattro"),
                                 QStringLiteral("c.wav"));
  ASSERT_GT(styled.size(), 10000);
  EXPECT_TRUE(Resembles(styled, marco, chiara));
  EXPECT_FALSE(Resembles(styled, chiara, marco));

  // A change of language takes the first voice of that language.
  other.Options = {voChangeLanguage};
  other.Language = QStringLiteral("en-GB");
  const QByteArray english =
      wave(QStringLiteral("Chiara"), r.FrontEnd.FullText(), QStringLiteral("en.wav"));
  r.Client->SelectLanguageByCode(QStringLiteral("en-GB"));
  const QByteArray oliver = wave(QStringLiteral("Oliver"), QStringLiteral("uno due tre quattro"),
                                 QStringLiteral("o.wav"));
  EXPECT_TRUE(Resembles(english, oliver, chiara));
  r.Client->SelectLanguageByCode(QStringLiteral("it-IT"));

  // Read aloud, the words of the styled run are lit as any others.
  r.Karaoke.ActionPlay();
  ASSERT_TRUE(WaitFor([&] { return r.Karaoke.State() == TSmartKaraoke::ksIdle; }));
  EXPECT_EQ(r.WordTexts(), (QStringList{QStringLiteral("uno"), QStringLiteral("due"),
                                        QStringLiteral("tre"), QStringLiteral("quattro")}));
}

TEST(Karaoke, AServerLostInTheMiddleEndsTheReadingWithTheTextAsItWas) {
  TReading r;
  r.BuildItalianText();
  const QByteArray stream = r.Edit.SaveStream();
  r.View.Anchor = r.View.Caret = 2;
  bool lost = false;
  r.Karaoke.OnServerLost = [&] { lost = true; };
  r.Karaoke.ActionPlay();
  ASSERT_TRUE(r.WaitForWords(2));
  r.Server.KillServers();
  ASSERT_TRUE(WaitFor([&] { return r.Karaoke.State() == TSmartKaraoke::ksIdle; }));
  EXPECT_TRUE(lost);
  EXPECT_EQ(r.Edit.SaveStream(), stream);
  EXPECT_EQ(r.View.Caret, 2);
  EXPECT_FALSE(r.View.IsReadOnly);
}

TEST(Karaoke, PlayPressedTwiceQuicklyStartsOnceAfterTheLastPress) {
  TReading r;
  TDocBuilder(r.Edit).Text(QStringLiteral("Uno due tre."));
  r.Karaoke.SetDelayPlay(400);
  int talks = 0;
  r.Karaoke.OnBeforeTalk = [&](const QString&) { ++talks; };
  QElapsedTimer clock;
  r.Karaoke.ActionPlay();
  WaitFor([] { return false; }, 200);
  clock.start();
  r.Karaoke.ActionPlay();
  ASSERT_TRUE(WaitFor([&] { return talks > 0; }));
  EXPECT_GE(clock.elapsed(), 400);
  ASSERT_TRUE(WaitFor([&] { return r.Karaoke.State() == TSmartKaraoke::ksIdle; }));
  EXPECT_EQ(talks, 1);
}

TEST(Karaoke, StopAfterSentenceReadsOneAndWaitsOnTheNext) {
  TReading r;
  TDocBuilder(r.Edit).Text(QStringLiteral("Prima frase. Seconda frase."));
  r.Karaoke.StopAfterSentence = true;
  r.Karaoke.ActionPlay();
  ASSERT_TRUE(r.WaitForWords(1));
  ASSERT_TRUE(WaitFor([&] { return r.Karaoke.State() == TSmartKaraoke::ksIdle; }));
  EXPECT_EQ(r.SentenceTexts(), QStringList{QStringLiteral("Prima frase.")});
  EXPECT_EQ(r.FrontEnd.GetCurrentPosition(), 13); // the caret waits on "Seconda"
}

// Stopped speech keeps reporting for a while after each stop; none of it may end the sentence
// that is read next (a sentence skipped) or light a word of another sentence.
TEST(Karaoke, ManyPausesNeverSkipASentence) {
  TReading r;
  TDocBuilder(r.Edit).Text(QStringLiteral(
      "Il primo giorno piove forte. Il secondo giorno nevica. Il terzo giorno esce il sole. "
      "Il quarto giorno fa caldo."));
  r.Karaoke.ActionPlay();
  ASSERT_TRUE(r.WaitForWords(1));
  for (int i = 0; i < 8 && r.Karaoke.PlayMode(); ++i) {
    const size_t seen = r.Words().size();
    WaitFor([&] { return r.Words().size() > seen; }, 3000);
    r.Karaoke.ActionPause();
    WaitFor([] { return false; }, 30 * (i % 3));
    r.Karaoke.ActionPause();
  }
  ASSERT_TRUE(WaitFor([&] { return r.Karaoke.State() == TSmartKaraoke::ksIdle; }));
  // Every sentence had its words lit, in order, and the last word was reached.
  const auto words = r.Words();
  std::set<int> starts;
  for (const auto& w : words)
    starts.insert(w.Start);
  EXPECT_EQ(starts.size(), 20u) << r.WordTexts().join(QLatin1Char(' ')).toStdString();
  for (size_t i = 1; i < words.size(); ++i)
    EXPECT_LE(words[i - 1].Start, words[i].Start); // a resumed word may be lit again, never back
}
