// The karaoke controller and the rich text front-end reading with the real voice server (a
// private one per test, speaking silently).

#include "KaraokeTestUtil.h"
#include "SpeechTestUtil.h"
#include "mod_LexiconManager.h"
#include "mod_SmartKaraoke.h"
#include "mod_VoiceClient.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace kktest;
using sptest::WaitUntil;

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
  QStringList WordTexts() const {
    QStringList t;
    for (const auto& w : Words())
      t << FrontEnd.BuildSpokenText(w.Start, w.End);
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
    return WaitUntil([&] { return Words().size() >= N; });
  }
};

} // namespace

TEST(Karaoke, ReadsAnItalianTextToTheEndEveryWordLitOnceInOrder) {
  TReading r;
  r.BuildItalianText();
  int modeChanges = 0;
  r.Karaoke.OnModeChange = [&] { ++modeChanges; };
  r.Karaoke.ActionPlay();
  ASSERT_TRUE(WaitUntil([&] { return modeChanges == 2 && !r.Karaoke.PlayMode(); }))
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
  ASSERT_TRUE(WaitUntil([&] { return !r.Client->IsTalking(); }));
  // The stopped speech reports nothing more.
  const size_t count = r.Words().size();
  WaitUntil([] { return false; }, 400);
  EXPECT_EQ(r.Words().size(), count);
  r.Karaoke.ActionPause();
  ASSERT_TRUE(WaitUntil([&] { return !r.Karaoke.PlayMode(); }));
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
  ASSERT_TRUE(WaitUntil([&] { return !r.Karaoke.PlayMode(); }));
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
  WaitUntil([] { return false; }, 500);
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
  ASSERT_TRUE(WaitUntil([&] { return r.Karaoke.State() == TSmartKaraoke::ksIdle; }));
  r.Client->LexiconManager = nullptr;
  EXPECT_EQ(r.WordTexts(), (QStringList{QStringLiteral("La"), QStringLiteral("ONU"),
                                        QStringLiteral("decide"), QStringLiteral("oggi")}));
}
