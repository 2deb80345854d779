// Reading a map aloud: the view's travel to each element, the order in which elements are
// spoken, the pause between them, stopping, and owners that go while a reading runs.

#include "MapTravel.h"
#include "TArrow.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TMapReader.h"
#include "TStructure.h"
#include "WaitFor.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace MapTravel;
using nwtest::WaitFor;

// ---- Travel geometry ----

// A view of 800 x 600 pixels centred on (0, 0) at zoom one: 80000 x 60000 map units.
constexpr TArea ViewAtZoomOne{-40000, -30000, 40000, 30000};

TEST(MapTravelGeometry, TargetZoomFitsTheElementAndNeverExceedsZoomOne) {
  struct TCase {
    const char* Name;
    std::int32_t LX, LY;
    long double Expected;
  } cases[] = {
      {"small node stays at zoom one", 10000, 6000, 0.01L},
      {"no size keeps zoom one", 0, 6000, 0.01L},
      // Shrunk extent 70000 x 50000, less 10000: the width limits (60000 / 120000 / 100).
      {"wide node zooms out", 120000, 6000, 0.005L},
      {"tall node zooms out", 10000, 160000, 0.0025L},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_NEAR(double(TargetZoom(ViewAtZoomOne, c.LX, c.LY)), double(c.Expected), 1e-9);
  }
}

TEST(MapTravelGeometry, MovementApproachesTheFarthestCornerInStepsOfAtLeastMinStep) {
  struct TCase {
    const char* Name;
    std::int32_t X, Y;
    std::int32_t StepX, StepY;
  } cases[] = {
      {"inside: no travel", 0, 0, 0, 0},
      // Right edge of the node at 105000, of the shrunk extent at 35000: 70000 / 5.
      {"far right", 100000, 0, 14000, 0},
      {"far up and left", -100000, -100000, -14000, -15600},
      // 1000 outside: a fifth would be 200, raised to the least step.
      {"just outside below", 0, 23000, 0, 500},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TMovement m = CalcMovement(ViewAtZoomOne, c.X, c.Y, 10000, 6000, 0.01L, 0.01L);
    EXPECT_EQ(m.MoveStepX, c.StepX);
    EXPECT_EQ(m.MoveStepY, c.StepY);
    EXPECT_EQ(double(m.MoveStepZoom), 0.0);
  }
  const TMovement zoom = CalcMovement(ViewAtZoomOne, 0, 0, 10000, 6000, 0.008L, 0.01L);
  EXPECT_NEAR(double(zoom.MoveStepZoom), 0.0004, 1e-12);
}

// ---- The reader ----

// What the reader asked of the voice, and when.
struct TSpoken {
  QString Text;
  QString Lang;
  qint64 At = 0;            // ms since the reading began
  bool InView = false;      // the element lay in the view when it was spoken
  bool Selected = false;    // it was the one selected element
  std::int32_t CenterX = 0; // the view's centre then
};

// A voice that "speaks" for SpeechMs and then reports the end, as the program's voice does.
class TFakeVoice {
public:
  explicit TFakeVoice(TMapReader& Reader, int SpeechMs = 30, int PauseMs = 120)
      : FReader(Reader), FSpeechMs(SpeechMs) {
    FClock.start();
    Reader.Voice.Speak = [this](const QString& Text, const QString& Lang,
                                std::function<void()> Done) {
      TSpoken s{Text, Lang, FClock.elapsed()};
      TMap* map = FReader.Map();
      const TArea extent = map->GetClipExtent(FReader.ViewRect());
      const TReadOrder& order = *map->Situation->Structure->ReadOrder;
      TMapObj* obj = nullptr;
      TArrow* arrow = nullptr;
      order.GetCurrentElement(obj, arrow);
      if (obj) {
        const QPoint c = obj->GetCenter();
        const QSize z = obj->GetSize();
        s.InView = ElementInView(extent, c.x(), c.y(), z.width(), z.height());
        s.Selected = obj->Selected && map->CountSelectedObjects() == 1;
      }
      s.CenterX = map->CenterX;
      Spoken.push_back(s);
      FPending = std::move(Done);
      QTimer::singleShot(FSpeechMs, &FGuard, [this] { Finish(); });
    };
    Reader.Voice.Stop = [this] {
      ++Stops;
      Finish();
    };
    Reader.Voice.Pause = [PauseMs] { return PauseMs; };
  }

  void Finish() {
    if (auto done = std::exchange(FPending, nullptr))
      done();
  }

  std::vector<TSpoken> Spoken;
  int Stops = 0;

private:
  TMapReader& FReader;
  int FSpeechMs;
  QElapsedTimer FClock;
  std::function<void()> FPending;
  QObject FGuard;
};

// A map of three nodes in a chain A -> B -> C, far apart (the view must travel between them),
// each in a language of its own; the relations have no titles.
class MapReader : public ::testing::Test {
public:
  MapReader() : Map(std::make_unique<TMap>(true)) {
    const char* titles[] = {"Alfa", "Beta", "Gamma"};
    const char* langs[] = {"it-IT", "en-GB", "fr-FR"};
    for (int i = 0; i < 3; ++i) {
      auto obj = std::make_unique<TMapObj>(Map.get());
      obj->Title = QString::fromLatin1(titles[i]);
      obj->HasTitle = true;
      obj->SetLangCode(QString::fromLatin1(langs[i]));
      const std::int32_t x = i * 300000;
      obj->AreaInfo.Area = TArea{x, 0, x + 10000, 6000};
      Nodes.push_back(obj.get());
      Map->Situation->Objects.push_back(std::move(obj));
    }
    Map->AddNewArrow(Nodes[0], Nodes[1]);
    Map->AddNewArrow(Nodes[1], Nodes[2]);
    Map->SaveUndoSituation();
    Reader.ViewRect = [] { return QRect(0, 0, 800, 600); };
    Reader.OnFinished = [this] { ++Finished; };
    Reader.SetMap(Map.get());
  }

  QStringList SpokenTexts(const TFakeVoice& Voice) const {
    QStringList texts;
    for (const TSpoken& s : Voice.Spoken)
      texts << s.Text + QLatin1Char('/') + s.Lang;
    return texts;
  }

  std::unique_ptr<TMap> Map;
  std::vector<TMapObj*> Nodes;
  TMapReader Reader;
  int Finished = 0;
};

TEST_F(MapReader, ReadsEveryNodeInOrderInItsLanguageWithTheViewOnItAndPausesBetween) {
  TFakeVoice voice(Reader, 30, 120);
  ASSERT_FALSE(Map->Situation->Structure->HasStructure);
  const int undoBefore = Map->UndoListCount();
  Reader.ReadAll();
  // The order was built first, as a step the user can undo.
  EXPECT_TRUE(Map->Situation->Structure->HasStructure);
  EXPECT_EQ(Map->UndoListCount(), undoBefore + 1);
  ASSERT_TRUE(WaitFor([&] { return Finished == 1; }));

  EXPECT_EQ(SpokenTexts(voice),
            (QStringList{QStringLiteral("Alfa/it-IT"), QStringLiteral("Beta/en-GB"),
                         QStringLiteral("Gamma/fr-FR")}));
  for (size_t i = 0; i < voice.Spoken.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(voice.Spoken[i].InView);
    EXPECT_TRUE(voice.Spoken[i].Selected);
  }
  // The view travelled: each element was spoken with the view somewhere else.
  EXPECT_LT(voice.Spoken[0].CenterX, voice.Spoken[1].CenterX);
  EXPECT_LT(voice.Spoken[1].CenterX, voice.Spoken[2].CenterX);
  // Between two nodes lie the speech, the node's pause, the untitled relation's own pause.
  for (size_t i = 1; i < voice.Spoken.size(); ++i)
    EXPECT_GE(voice.Spoken[i].At - voice.Spoken[i - 1].At, 30 + 2 * 120);
  EXPECT_EQ(Reader.State(), TMapReader::rsIdle);
  EXPECT_FALSE(Reader.Reading());
}

TEST_F(MapReader, StopInTheMiddleEndsAtOnceAndKeepsThePosition) {
  TFakeVoice voice(Reader, 5000, 50);
  Reader.ReadAll();
  ASSERT_TRUE(WaitFor([&] { return voice.Spoken.size() == 1; }));
  ASSERT_EQ(Reader.State(), TMapReader::rsSpeaking);
  const int step = Reader.CurrentStep();
  Reader.Stop();
  EXPECT_EQ(voice.Stops, 1);
  EXPECT_EQ(Finished, 1);
  EXPECT_EQ(Reader.State(), TMapReader::rsIdle);
  // Nothing more is read, and the position stays on the element that was being read.
  QElapsedTimer t;
  t.start();
  WaitFor([&] { return t.elapsed() > 400; });
  EXPECT_EQ(voice.Spoken.size(), 1u);
  EXPECT_EQ(Reader.CurrentStep(), step);

  // Pressed again, the reading goes on from there.
  voice.Spoken.clear();
  TFakeVoice quick(Reader, 5, 5);
  Reader.ReadAll();
  ASSERT_TRUE(WaitFor([&] { return Finished == 2; }));
  EXPECT_EQ(SpokenTexts(quick),
            (QStringList{QStringLiteral("Beta/en-GB"), QStringLiteral("Gamma/fr-FR")}));
}

TEST_F(MapReader, OwnersThatGoWhileReadingLeaveNothingBehind) {
  struct TCase {
    const char* Name;
    std::function<void(MapReader&)> Act;
  } cases[] = {
      {"map taken away while speaking", [](MapReader& t) { t.Reader.SetMap(nullptr); }},
      {"map taken away while travelling",
       [](MapReader& t) {
         t.Reader.Stop();
         t.Map->SetViewPosition(-900000, 0);
         t.Reader.GoToFirst();
         t.Reader.ReadAll();
         t.Reader.SetMap(nullptr);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Reader.SetMap(Map.get());
    TFakeVoice voice(Reader, 200, 20);
    Reader.GoToFirst();
    Reader.ReadAll();
    ASSERT_TRUE(WaitFor([&] { return !voice.Spoken.empty(); }));
    c.Act(*this);
    EXPECT_FALSE(Reader.Reading());
    const size_t spoken = voice.Spoken.size();
    QElapsedTimer t;
    t.start();
    WaitFor([&] { return t.elapsed() > 300; });
    EXPECT_EQ(voice.Spoken.size(), spoken);
  }

  // A reader destroyed in the middle of speech stops it; the voice's late report finds nothing.
  std::function<void()> late;
  int stops = 0;
  {
    TMapReader reader;
    reader.ViewRect = [] { return QRect(0, 0, 800, 600); };
    reader.Voice.Speak = [&](const QString&, const QString&, std::function<void()> Done) {
      late = std::move(Done);
    };
    reader.Voice.Stop = [&] { ++stops; };
    reader.Voice.Pause = [] { return 10; };
    reader.SetMap(Map.get());
    reader.GoToFirst();
    reader.ReadAll();
    ASSERT_TRUE(WaitFor([&] { return bool(late); }));
  }
  EXPECT_EQ(stops, 1);
  late();
}

TEST_F(MapReader, PlayEndsAtAStopEntryThatReadAllReadsOver) {
  TStructure& structure = *Map->Situation->Structure;
  structure.AutoCreate();
  structure.SetDefaultReadOrder();
  TReadOrder& order = *structure.ReadOrder;
  // A: 0, A>B: 1, B: 2 ... a stop after B.
  order.AddItem(-2, -2, roStop, 1);
  std::vector<std::int32_t>* lists[] = {&order.Item, &order.ID, &order.ItemType, &order.Level};
  for (auto* list : lists) {
    const std::int32_t last = list->back();
    list->pop_back();
    list->insert(list->begin() + 3, last);
  }
  structure.Edited = true;

  TFakeVoice voice(Reader, 5, 5);
  Reader.GoToFirst();
  Reader.Play();
  ASSERT_TRUE(WaitFor([&] { return Finished == 1; }));
  EXPECT_EQ(SpokenTexts(voice),
            (QStringList{QStringLiteral("Alfa/it-IT"), QStringLiteral("Beta/en-GB")}));
  EXPECT_EQ(Reader.CurrentKind(), rtStop);

  voice.Spoken.clear();
  Reader.GoToFirst();
  Reader.ReadAll();
  ASSERT_TRUE(WaitFor([&] { return Finished == 2; }));
  EXPECT_EQ(voice.Spoken.size(), 3u);
}

TEST_F(MapReader, StepsSelectTheElementAndSpeakOnlyWhenAsked) {
  TFakeVoice voice(Reader, 5, 5);
  Map->Situation->Structure->AutoCreate();
  Map->Situation->Structure->SetDefaultReadOrder();
  Reader.GoToFirst();
  Reader.StepAhead(false);
  ASSERT_TRUE(WaitFor([&] { return Reader.State() == TMapReader::rsIdle; }));
  EXPECT_TRUE(Nodes[0]->Selected);
  EXPECT_TRUE(voice.Spoken.empty());
  Reader.StepAhead(true); // the relation: nothing to say
  Reader.StepAhead(true);
  ASSERT_TRUE(WaitFor([&] { return voice.Spoken.size() == 1; }));
  EXPECT_EQ(voice.Spoken[0].Text, QStringLiteral("Beta"));
  Reader.StepBack(false);
  ASSERT_TRUE(WaitFor([&] { return Reader.State() == TMapReader::rsIdle; }));
  EXPECT_EQ(Reader.CurrentStep(), 1);
  EXPECT_FALSE(Nodes[1]->Selected);
  EXPECT_EQ(Finished, 0); // steps are not readings
}

TEST(MapReaderText, LineBreaksOfTitlesAreSpokenAsBlanks) {
  EXPECT_EQ(TMapReader::SpokenText(QStringLiteral("due\r\nrighe\rtre")),
            QStringLiteral("due righe tre"));
}

} // namespace
