// The editor speaking through the real voice server: speak mode on nodes and relations through
// the mouse, the settings of each language, the reading-language menu, reading a whole map in
// the full-screen view, stopping it, closing while speaking, and no voice server at all.
//
// Each test runs a private server (its own GUID, folders and log, silent output) that the
// window's voice client starts by itself; whatever was started is gone when the test ends.

#include "AppSpeech.h"
#include "AppTestSupport.h"
#include "FormFullScreen.h"
#include "FormMaps.h"
#include "ImageStrip.h"
#include "MapCanvas.h"
#include "OptionsFile.h"
#include "SpeechSettings.h"
#include "TArrow.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TMapReader.h"
#include "TStructure.h"
#include "UserParams.h"
#include "mod_VoiceClient.h"

#include <QAction>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>

using namespace apptest;

namespace {

constexpr int ServerTimeoutMs = 60000;

// A private voice server for one test: the environment the window's client (and the server it
// starts) sees, put back when the test ends.
class TSpeechSandbox {
public:
  explicit TSpeechSandbox(const QString& Program = QStringLiteral(NW_TALKHUB_PATH))
      : GUID(QUuid::createUuid().toString(QUuid::WithBraces).toUpper()) {
    for (const char* sub : {"config", "state", "xdg/nodewise"})
      QDir().mkpath(FDir.filePath(QString::fromLatin1(sub)));
    QFile settings(FDir.filePath(QStringLiteral("xdg/nodewise/machine-settings.ini")));
    EXPECT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[SOFTWARE\\Quillon\\Talkhub]\nLogLevel=5\n");
    settings.close();
    Set("NW_TALKHUB_GUID", GUID);
    Set("NW_TALKHUB_PROGRAM", Program);
    Set("NW_SPEECH_OUTPUT", QStringLiteral("silent"));
    Set("XDG_CONFIG_HOME", FDir.filePath(QStringLiteral("config")));
    Set("XDG_STATE_HOME", FDir.filePath(QStringLiteral("state")));
    Set("XDG_CONFIG_DIRS", FDir.filePath(QStringLiteral("xdg")));
  }

  ~TSpeechSandbox() {
    // The server ends once its last client has gone; one that does not is ended here.
    QDeadlineTimer deadline(15000);
    while (!ServerPids().empty() && !deadline.hasExpired())
      QThread::msleep(50);
    for (qint64 pid : ServerPids())
      ::kill(pid_t(pid), SIGKILL);
    for (const auto& [name, value] : FSaved)
      if (value.isNull())
        qunsetenv(name.constData());
      else
        qputenv(name.constData(), value);
  }

  // The server's log: every request it received, with its document.
  QString Log() const {
    QFile f(FDir.filePath(QStringLiteral("state/Talkhub/Talkhub.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  // The say requests received so far, in order.
  QStringList SayRequests() const { return Requests(QStringLiteral("say")); }
  int StopRequests() const { return int(Requests(QStringLiteral("stop")).size()); }
  QStringList Requests(const QString& Command) const {
    QStringList says;
    // Each request once: as the module received it ("text=" and the document).
    static const QRegularExpression request(
        QStringLiteral("text=(?:<\\?xml[^>]*\\?>\\s*)?(<THRequest>.*?</THRequest>)"),
        QRegularExpression::DotMatchesEverythingOption);
    auto it = request.globalMatch(Log());
    while (it.hasNext()) {
      const QString doc = it.next().captured(1);
      if (doc.contains(QStringLiteral("<command>%1</command>").arg(Command)))
        says << doc;
    }
    return says;
  }

  std::vector<qint64> ServerPids() const {
    std::vector<qint64> pids;
    const QByteArray marker = "NW_TALKHUB_GUID=" + GUID.toUtf8();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
      bool ok = false;
      const qint64 pid = entry.toLongLong(&ok);
      if (!ok)
        continue;
      QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
      if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "talkhub")
        continue;
      QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
      if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(marker))
        pids.push_back(pid);
    }
    return pids;
  }

  QString GUID;

private:
  void Set(const char* Name, const QString& Value) {
    FSaved.emplace_back(QByteArray(Name),
                        qEnvironmentVariableIsSet(Name) ? qgetenv(Name) : QByteArray());
    qputenv(Name, Value.toUtf8());
  }
  QTemporaryDir FDir;
  std::vector<std::pair<QByteArray, QByteArray>> FSaved;
};

// The text of an element of a say request.
QString Field(const QString& Request, const char* Name) {
  const QRegularExpression re(
      QStringLiteral("<%1>(?:<!\\[CDATA\\[)?(.*?)(?:\\]\\]>)?</%1>").arg(QLatin1String(Name)),
      QRegularExpression::DotMatchesEverythingOption);
  return re.match(Request).captured(1);
}

class SpeechTest : public ::testing::Test {
protected:
  // A window over a map of the titles given, once the voice server has answered.
  void Open(const QStringList& Titles, bool WaitForSpeech = true) {
    Path = WriteMapFile(User.File(QStringLiteral("speak.nw")), Titles);
    W = std::make_unique<TWindow>(User, QStringList{Path});
    Map = (*W)->GetCurrentMap();
    Map->SetZoomOne();
    Map->SetZoomCenter(20000, 0);
    PaintNow(**W);
    if (WaitForSpeech) {
      ASSERT_TRUE(WaitFor([&] { return (*W)->Speech().Available(); }, ServerTimeoutMs))
          << Sandbox->Log().right(3000).toStdString();
    }
  }

  TMapObj* Node(const char* Title) const { return NodeByTitle(*Map, Title); }
  void Click(const QPoint& P) {
    QTest::mouseClick((*W)->Canvas(), Qt::LeftButton, {}, P);
    PaintNow(**W);
  }
  void SpeakMode(bool Down) {
    QAction* speak = (*W)->Action(QStringLiteral("ButtonSpeak"));
    ASSERT_TRUE(speak->isEnabled());
    if (speak->isChecked() != Down) {
      ASSERT_TRUE(ClickButton(W->get(), QStringLiteral("ButtonSpeak")));
    }
    ASSERT_EQ((*W)->SpeakMode(), Down);
  }
  bool WaitForSays(int Count, int TimeoutMs = ServerTimeoutMs) {
    return WaitFor([&] { return Sandbox->SayRequests().size() >= Count; }, TimeoutMs);
  }

  TUserFixture User;
  std::unique_ptr<TSpeechSandbox> Sandbox = std::make_unique<TSpeechSandbox>();
  QString Path;
  std::unique_ptr<TWindow> W;
  TMap* Map = nullptr;
};

TEST_F(SpeechTest, SpeakModeReadsTheNodeOrRelationPressedInItsLanguage) {
  Open({"Sole", "Pioggia"});
  Node("Pioggia")->SetLangCode(QStringLiteral("en-GB"));
  TArrow* arrow = Map->Situation->Arrows.front().get();
  arrow->Title = QStringLiteral("porta");
  arrow->HasTitle = true;
  arrow->SetLangCode(QStringLiteral("fr-FR"));
  arrow->UpdateTextArea();
  PaintNow(**W);
  std::vector<std::uint32_t> positions;
  (*W)->Speech().OnPosition = [&](std::uint32_t P) { positions.push_back(P); };

  SpeakMode(true);
  Click(NodeOnScreen(*Map, Node("Pioggia")));
  ASSERT_TRUE(WaitForSays(1));
  QString say = Sandbox->SayRequests().at(0);
  EXPECT_EQ(Field(say, "text"), QStringLiteral("Pioggia"));
  EXPECT_EQ(Field(say, "language"), QStringLiteral("en-GB"));
  // The server reports the word being heard, and the end.
  EXPECT_TRUE(WaitFor([&] { return !positions.empty(); }, ServerTimeoutMs));
  EXPECT_EQ(positions.front(), 1u);
  EXPECT_TRUE(WaitFor([&] { return (*W)->SpokenObjectID() < 0; }, ServerTimeoutMs));

  // The relation, pressed on its title.
  const QPoint mid((Map->GetScreenX(arrow->GetCenter().x())),
                   Map->GetScreenY(arrow->GetCenter().y()));
  Click(mid);
  ASSERT_EQ(Map->GetSelectedArrow(), arrow);
  ASSERT_TRUE(WaitForSays(2));
  say = Sandbox->SayRequests().at(1);
  EXPECT_EQ(Field(say, "text"), QStringLiteral("porta"));
  EXPECT_EQ(Field(say, "language"), QStringLiteral("fr-FR"));

  // Outside speak mode a press only selects.
  EXPECT_TRUE(WaitFor([&] { return (*W)->SpokenArrowID() < 0; }, ServerTimeoutMs));
  SpeakMode(false);
  Click(NodeOnScreen(*Map, Node("Sole")));
  QTest::qWait(300);
  EXPECT_EQ(Sandbox->SayRequests().size(), 2);
}

TEST_F(SpeechTest, InSpeakModeTheStripReadsTheCategoryChosen) {
  Open({"Sole"});
  QComboBox* combo = (*W)->Strip()->CategoryCombo();
  ASSERT_GE(combo->count(), 2);
  // Outside speak mode choosing a category says nothing.
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Down);
  QTest::qWait(300);
  EXPECT_TRUE(Sandbox->SayRequests().isEmpty());

  SpeakMode(true);
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Up);
  ASSERT_TRUE(WaitForSays(1));
  const QString say = Sandbox->SayRequests().at(0);
  EXPECT_EQ(Field(say, "text"), combo->currentText());
  EXPECT_EQ(Field(say, "language"), QStringLiteral("it-IT"));
}

TEST_F(SpeechTest, PressingTheNodeBeingReadStopsItAndAnotherNodeIsReadInstead) {
  Open({"Sole", "Pioggia"});
  // A long title, so that it is still being read when pressed again.
  TMapObj* sole = Node("Sole");
  sole->Title = QStringLiteral("Sole ") + QStringLiteral("che splende sul mare ").repeated(30);
  SpeakMode(true);
  Click(NodeOnScreen(*Map, sole));
  ASSERT_TRUE(WaitForSays(1));
  ASSERT_TRUE(WaitFor([&] { return (*W)->Speech().IsSpeaking(); }));
  Click(NodeOnScreen(*Map, sole));
  EXPECT_LT((*W)->SpokenObjectID(), 0);
  EXPECT_TRUE(WaitFor([&] { return Sandbox->StopRequests() >= 1; }, ServerTimeoutMs));

  Click(NodeOnScreen(*Map, sole));
  ASSERT_TRUE(WaitForSays(2));
  TMapObj* pioggia = Node("Pioggia");
  pioggia->Title = QStringLiteral("Pioggia ") + QStringLiteral("sui campi ").repeated(40);
  Click(NodeOnScreen(*Map, pioggia));
  ASSERT_TRUE(WaitForSays(3));
  EXPECT_TRUE(Field(Sandbox->SayRequests().at(2), "text").startsWith(QLatin1String("Pioggia ")));
  // The stopped text's last messages, still on their way, do not end the new one.
  EXPECT_EQ((*W)->SpokenObjectID(), pioggia->ID);
}

TEST_F(SpeechTest, ALanguageWithoutAVoiceIsToldOnceWithTheLanguagesThatHaveOne) {
  Open({"Sole", "Pioggia"});
  Node("Sole")->SetLangCode(QStringLiteral("ja-JP"));
  int told = 0;
  TAppSpeech& speech = (*W)->Speech();
  const auto show = speech.OnNotice;
  speech.OnNotice = [&](const QString& Text) {
    ++told;
    show(Text);
  };
  SpeakMode(true);
  for (int i = 0; i < 2; ++i) {
    Click(NodeOnScreen(*Map, Node("Sole")));
    Click(QPoint(2, 2)); // elsewhere, so that the next press is not a press on the node read
  }
  auto* notice = (*W)->statusBar()->findChild<QLabel*>(QStringLiteral("SpeechNotice"));
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible());
  const QString said = notice->text();
  EXPECT_TRUE(said.contains(QLatin1String("ja-JP"))) << said.toStdString();
  EXPECT_EQ(told, 1);
  // The languages it has are offered by name.
  const TVoiceClient& client = (*W)->Speech().Client();
  EXPECT_TRUE(said.contains(client.GetLanguageName(0))) << said.toStdString();
  // A language that has a voice is still read.
  Click(NodeOnScreen(*Map, Node("Pioggia")));
  ASSERT_TRUE(WaitForSays(1));
  EXPECT_EQ(Field(Sandbox->SayRequests().at(0), "text"), QStringLiteral("Pioggia"));
  EXPECT_EQ(Sandbox->SayRequests().size(), 1);
}

TEST_F(SpeechTest, EachLanguageIsReadWithItsOwnSettingsWhichAreSaved) {
  QDir().mkpath(QFileInfo(User.Context().OptionsFile()).absolutePath());
  {
    QFile options(User.Context().OptionsFile());
    ASSERT_TRUE(options.open(QIODevice::WriteOnly));
    options.write("[Speech]\nVolume=10\n"
                  "[Speech_en-GB]\nVolume=40\nPitch=30\nSpeed=80\nPause=700\nScan=0\n");
  }
  Open({"Sole", "Pioggia"});
  Node("Pioggia")->SetLangCode(QStringLiteral("en-GB"));
  SpeakMode(true);
  Click(NodeOnScreen(*Map, Node("Pioggia")));
  ASSERT_TRUE(WaitForSays(1));
  const QString en = Sandbox->SayRequests().at(0);
  EXPECT_EQ(Field(en, "speed"), QStringLiteral("80"));
  EXPECT_EQ(Field(en, "pitch"), QStringLiteral("30"));
  EXPECT_EQ(Field(en, "volume"), QStringLiteral("40"));
  ASSERT_TRUE(WaitFor([&] { return !(*W)->Speech().IsSpeaking(); }, ServerTimeoutMs));

  // Italian has no section: the defaults, and the first Italian voice.
  Click(NodeOnScreen(*Map, Node("Sole")));
  ASSERT_TRUE(WaitForSays(2));
  const QString it = Sandbox->SayRequests().at(1);
  EXPECT_EQ(Field(it, "language"), QStringLiteral("it-IT"));
  EXPECT_EQ(Field(it, "speed"), QStringLiteral("50"));
  EXPECT_EQ(Field(it, "volume"), QStringLiteral("75"));
  EXPECT_FALSE(Field(it, "voice").isEmpty());
  ASSERT_TRUE(WaitFor([&] { return !(*W)->Speech().IsSpeaking(); }, ServerTimeoutMs));

  // A change of the Italian settings is kept when the window goes; the old section goes.
  (*W)->Speech().Settings().GetSpeechInfoByCode(QStringLiteral("it-IT"))->Speed = 65;
  W.reset();
  QFile saved(User.Context().OptionsFile());
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(saved.readAll());
  EXPECT_TRUE(
      text.contains(QRegularExpression(QStringLiteral("\\[Speech_it-IT\\][^\\[]*Speed=65"))))
      << text.toStdString();
  EXPECT_TRUE(
      text.contains(QRegularExpression(QStringLiteral("\\[Speech_en-GB\\][^\\[]*Speed=80"))));
  EXPECT_FALSE(text.contains(QLatin1String("[Speech]\n")));
}

TEST_F(SpeechTest, TheLanguageMenuListsTheCatalogueAndSetsTheLanguageOfTheSelection) {
  Open({"Sole", "Pioggia"});
  const TVoiceClient& client = (*W)->Speech().Client();
  QMenu* menu = (*W)->findChild<QMenu*>(QStringLiteral("MenuSetLanguage"));
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->isEnabled());
  QStringList items, catalogue;
  for (QAction* a : menu->actions())
    items << a->text().trimmed();
  for (int i = 0; i < client.GetNumLanguages(); ++i)
    catalogue << client.GetLanguageName(i);
  ASSERT_GE(catalogue.size(), 2);
  EXPECT_EQ(items.mid(0, catalogue.size()), catalogue);
  EXPECT_EQ(menu->actions().at(0)->objectName(), QStringLiteral("MenuLang0"));

  // Both nodes selected, then the second language of the menu.
  Map->SelectAllObjects();
  menu->actions().at(1)->trigger();
  const QString code = client.GetLanguageCodeByIndex(1);
  EXPECT_EQ(Node("Sole")->LangCode(), code);
  EXPECT_EQ(Node("Pioggia")->LangCode(), code);
  EXPECT_TRUE(Map->CanUndo());
}

// The reading of the whole map in the full-screen view, and stopping it in the middle.
class FullScreenReading : public SpeechTest {
protected:
  struct TReached {
    QString Title; // of the selected node; empty for a relation or pause
    bool InView = false;
    std::int32_t CenterX = 0;
    qint64 At = 0;
  };

  // Opens the full-screen view and runs Act in it.
  void InFullScreen(const std::function<void(TFormFullScreen&)>& Act) {
    TModalDriver driver;
    bool ran = false;
    driver.Expect([&](QWidget* Dialog) {
      auto* view = qobject_cast<TFormFullScreen*>(Dialog);
      ASSERT_NE(view, nullptr);
      view->Reader().OnElement = [this, view](TReadElementType Kind) {
        TReached r;
        TMap* map = view->Reader().Map();
        if (Kind == rtObject)
          if (TMapObj* obj = map->GetSelectedObject()) {
            r.Title = obj->Title;
            const QPoint c = obj->GetCenter();
            const QSize s = obj->GetSize();
            const TArea e = map->GetClipExtent(view->rect());
            r.InView = c.x() - s.width() / 2 >= e.x1 && c.x() + s.width() / 2 <= e.x2;
          }
        r.CenterX = map->CenterX;
        r.At = Clock.elapsed();
        Reached.push_back(r);
      };
      Act(*view);
      ran = true;
      view->accept();
    });
    (*W)->Action(QStringLiteral("MenuFullScreen"))->trigger();
    EXPECT_TRUE(ran);
  }

  std::vector<TReached> Reached;
  QElapsedTimer Clock;
};

TEST_F(FullScreenReading, ReadsThreeNodesInOrderWithPausesAndTheViewOnEach) {
  QDir().mkpath(QFileInfo(User.Context().OptionsFile()).absolutePath());
  {
    QFile options(User.Context().OptionsFile());
    ASSERT_TRUE(options.open(QIODevice::WriteOnly));
    options.write("[Speech_it-IT]\nPause=400\n");
  }
  Open({"Sole", "Pioggia", "Neve"});
  // Far apart: the view must travel from one to the next.
  for (const char* title : {"Pioggia", "Neve"}) {
    TArea& a = Node(title)->AreaInfo.Area;
    const std::int32_t shift = title[0] == 'P' ? 150000 : 300000;
    a.x1 += shift;
    a.x2 += shift;
  }
  InFullScreen([&](TFormFullScreen& View) {
    Clock.start();
    auto* all = View.findChild<QToolButton*>(QStringLiteral("ButtonSpeakAll"));
    ASSERT_NE(all, nullptr);
    ASSERT_TRUE(all->isEnabled());
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_TRUE(View.Reader().Reading());
    ASSERT_TRUE(WaitFor([&] { return !all->isChecked(); }, 3 * ServerTimeoutMs));
  });
  QStringList texts;
  for (const QString& say : Sandbox->SayRequests())
    texts << Field(say, "text");
  EXPECT_EQ(texts, (QStringList{QStringLiteral("Sole"), QStringLiteral("Pioggia"),
                                QStringLiteral("Neve")}));
  QStringList nodes;
  std::vector<const TReached*> reachedNodes;
  for (const TReached& r : Reached)
    if (!r.Title.isEmpty()) {
      nodes << r.Title;
      reachedNodes.push_back(&r);
    }
  ASSERT_EQ(nodes, texts);
  for (size_t i = 0; i < reachedNodes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(reachedNodes[i]->InView);
    if (i > 0) {
      // The view moved on to the next node, after the speech and the two pauses between
      // (the node's, then the relation's).
      EXPECT_GT(reachedNodes[i]->CenterX, reachedNodes[i - 1]->CenterX);
      EXPECT_GE(reachedNodes[i]->At - reachedNodes[i - 1]->At, 2 * 400);
    }
  }
}

TEST_F(FullScreenReading, ReleasingTheButtonStopsTheReadingInTheMiddle) {
  Open({"Sole", "Pioggia", "Neve"});
  Node("Sole")->Title =
      QStringLiteral("Sole ") + QStringLiteral("che splende sul mare ").repeated(30);
  InFullScreen([&](TFormFullScreen& View) {
    Clock.start();
    auto* all = View.findChild<QToolButton*>(QStringLiteral("ButtonSpeakAll"));
    QTest::mouseClick(all, Qt::LeftButton);
    ASSERT_TRUE(WaitForSays(1));
    ASSERT_TRUE(WaitFor([&] { return (*W)->Speech().IsSpeaking(); }));
    const int step = View.Reader().CurrentStep();
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_FALSE(all->isChecked());
    EXPECT_FALSE(View.Reader().Reading());
    EXPECT_TRUE(WaitFor([&] { return Sandbox->StopRequests() >= 1; }, ServerTimeoutMs));
    QTest::qWait(1500);
    EXPECT_EQ(View.Reader().CurrentStep(), step);
  });
  EXPECT_EQ(Sandbox->SayRequests().size(), 1);
}

TEST_F(SpeechTest, ClosingTheMapOrTheWindowWhileSpeakingIsSafe) {
  Open({"Sole", "Pioggia"});
  TMapObj* sole = Node("Sole");
  sole->Title = QStringLiteral("Sole ") + QStringLiteral("che splende sul mare ").repeated(30);
  SpeakMode(true);
  Click(NodeOnScreen(*Map, sole));
  ASSERT_TRUE(WaitForSays(1));
  ASSERT_TRUE(WaitFor([&] { return (*W)->Speech().IsSpeaking(); }));
  // The map goes while its title is read: the speech stops with it.
  TModalDriver driver;
  driver.Answer("btnNo");
  ASSERT_TRUE((*W)->CloseCurrentMap());
  EXPECT_LT((*W)->SpokenObjectID(), 0);
  EXPECT_TRUE(WaitFor([&] { return Sandbox->StopRequests() >= 1; }, ServerTimeoutMs));

  // A new map read, then the window closed in the middle.
  Map = (*W)->GetCurrentMap();
  Map->SetPointer(0, 0);
  TMapObj* obj = Map->AddNewObject();
  obj->Title = QStringLiteral("Una lunga storia ").repeated(20);
  obj->HasTitle = true;
  obj->UpdateTextArea(true);
  PaintNow(**W);
  Click(NodeOnScreen(*Map, obj));
  ASSERT_TRUE(WaitForSays(2));
  W.reset();
  // The server, left without clients, ends by itself.
  EXPECT_TRUE(WaitFor([&] { return Sandbox->ServerPids().empty(); }, ServerTimeoutMs));
}

TEST(SpeechWithoutServer, TheEditorKeepsWorkingAndSaysOnceThatThereIsNoVoice) {
  TUserFixture user;
  TSpeechSandbox sandbox(user.File(QStringLiteral("no-such-folder/talkhub")));
  const QString path = WriteMapFile(user.File(QStringLiteral("quiet.nw")), {"Sole"});
  TWindow w(user, QStringList{path});
  auto* notice = w->statusBar()->findChild<QLabel*>(QStringLiteral("SpeechNotice"));
  ASSERT_TRUE(WaitFor([&] {
    notice = w->statusBar()->findChild<QLabel*>(QStringLiteral("SpeechNotice"));
    return notice && notice->isVisible();
  }));
  const QString said = notice->text();
  EXPECT_TRUE(said.contains(QLatin1String("talkhub"))) << said.toStdString();
  EXPECT_FALSE(w->Speech().Available());

  // Speak mode may still be chosen: a press selects the node and nothing is heard.
  QAction* speak = w->Action(QStringLiteral("ButtonSpeak"));
  ASSERT_TRUE(speak->isEnabled());
  ASSERT_TRUE(ClickButton(w.get(), QStringLiteral("ButtonSpeak")));
  TMap* map = w->GetCurrentMap();
  QTest::mouseClick(w->Canvas(), Qt::LeftButton, {},
                    NodeOnScreen(*map, map->Situation->Objects[0].get()));
  EXPECT_EQ(map->GetSelectedObject(), map->Situation->Objects[0].get());
  EXPECT_LT(w->SpokenObjectID(), 0);
  EXPECT_EQ(notice->text(), said);
  EXPECT_TRUE(sandbox.ServerPids().empty());

  // Editing goes on as ever.
  PressKey(*w, Qt::Key_Delete);
  EXPECT_TRUE(map->Situation->Objects.empty());
}

} // namespace

namespace {

// New nodes and relations are written by the user: they are read in the user's spelling
// language, however they are made.
TEST(NewElementsLanguage, NodesAndRelationsTakeTheSpellingLanguage) {
  TUserFixture user;
  const QString path = WriteMapFile(user.File(QStringLiteral("lang.nw")), {"Sun", "Rain"});
  const QString saved = user.Context().Options.SpellCheck.LangCode;
  {
    TWindow w(user, QStringList{path});
    // The preference as the user chose it (the window reads the preferences as it starts).
    user.Context().Options.SpellCheck.LangCode = QStringLiteral("en-GB");
    TMap* map = w->GetCurrentMap();
    map->SetZoomOne();
    map->SetZoomCenter(10000, 0);
    PaintNow(*w);
    const auto node = [map](const char* Title) { return NodeByTitle(*map, Title); };
    // A child typed on a titled node: the child and its relation.
    QTest::mouseClick(w->Canvas(), Qt::LeftButton, {}, NodeOnScreen(*map, node("Sun")));
    PaintNow(*w);
    QTest::keyClicks(w->Canvas(), QStringLiteral("c"));
    QTest::keyClicks(w->QuickEdit(), QStringLiteral("loud"));
    QTest::keyClick(w->QuickEdit(), Qt::Key_Return);
    QTest::keyClick(w->QuickEdit(), Qt::Key_Escape);
    ASSERT_NE(node("cloud"), nullptr);
    EXPECT_EQ(node("cloud")->LangCode(), QStringLiteral("en-GB"));
    const TArrow* child = nullptr;
    for (const auto& a : map->Situation->Arrows)
      if (a->Obj[1] == node("cloud") || a->Obj[0] == node("cloud"))
        child = a.get();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->LangCode(), QStringLiteral("en-GB"));

    // A relation drawn with Ctrl between two nodes that had none (after a press on the empty
    // canvas, which leaves nothing to start from).
    PaintNow(*w);
    QTest::mouseClick(w->Canvas(), Qt::LeftButton, {}, QPoint(5, 5));
    PaintNow(*w);
    QTest::mouseClick(w->Canvas(), Qt::LeftButton, Qt::ControlModifier,
                      NodeOnScreen(*map, node("Rain")));
    PaintNow(*w);
    QTest::mouseClick(w->Canvas(), Qt::LeftButton, Qt::ControlModifier,
                      NodeOnScreen(*map, node("cloud")));
    const TArrow* drawn = nullptr;
    for (const auto& a : map->Situation->Arrows)
      if (a->Obj[0] == node("Rain") && a->Obj[1] == node("cloud"))
        drawn = a.get();
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->LangCode(), QStringLiteral("en-GB"));
  }
  user.Context().Options.SpellCheck.LangCode = saved;
}

} // namespace
