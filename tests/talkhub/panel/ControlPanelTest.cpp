// The control panel, driven through real mouse and key events on the offscreen platform, over the
// real server module (in this process, on a GUID of its own) with real voice clients in helper
// processes.
#include "ServerTestUtil.h"
#include "TTalkhubForm.h"
#include "TTalkhubModule.h"

#include <mod_VoiceCommon.h>

#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace thtest;

namespace {

QString S(const char* Text) {
  return QString::fromUtf8(Text);
}

// Runs the event loop until Done() or the timeout.
template <typename F> bool WaitUntil(F Done, int TimeoutMs = EventTimeoutMs) {
  QDeadlineTimer deadline(TimeoutMs);
  while (!Done()) {
    if (deadline.hasExpired())
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::usleep(500);
  }
  return true;
}

class ControlPanel : public ::testing::Test {
protected:
  void SetUp() override {
    // Set before the module and its server are created, so the variable is already in this
    // process's environment when they start.
    qputenv("NW_SPEECH_OUTPUT", "silent");
    TTalkhubSetup setup;
    setup.ProgramDir = S(NW_BIN_DIR);
    setup.ProgramFile = S(NW_TALKHUB);
    // The helper clients are started with the same sandbox GUID, so they reach this in-process
    // server and not another one.
    setup.ServerGUID = Sandbox.GUID;
    Module = std::make_unique<TTalkhubModule>(setup);
    Module->FirstInit();
    ASSERT_TRUE(Module->Server->Running());
    // The form reads the module, which is why TearDown destroys the form before the module.
    Form = std::make_unique<TTalkhubForm>(*Module);
    Form->ShowPage(0);
    // Clicks are sent by widget coordinates, so the window must be shown and laid out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
  }
  void TearDown() override {
    // The client goes first: its destructor kills a helper that is still running, while the server
    // it talks to still exists.
    Client.reset();
    Form.reset();
    Module.reset();
  }

  // A client process connected to the module's server.
  void Connect() {
    Client = std::make_unique<TVoiceClientProcess>(Sandbox);
    ASSERT_TRUE(Client->Started());
    Client->Connect();
    // The client waits in its own process; this one must serve it meanwhile.
    ASSERT_TRUE(WaitUntil([&] {
      return Client->WaitFor([](const TClientEvent& e) { return e.Kind == S("connected"); },
                             nullptr, 5);
    }));
  }

  // Reads the client's events while this process serves; true when Match saw one.
  bool ClientSees(const std::function<bool(const TClientEvent&)>& Match, TClientEvent* Out) {
    return WaitUntil([&] { return Client->WaitFor(Match, Out, 5); });
  }

  int LanguageRow(const QString& Code) const {
    // Rows are found by their tooltip, which holds the pair code such as "fr-FR". Returns -1 when
    // no row has it.
    for (int i = 0; i < Form->ListLanguages->count(); ++i)
      if (Form->ListLanguages->item(i)->toolTip() == Code)
        return i;
    return -1;
  }

  void ClickTab(QTabWidget* Tabs, int Index) {
    QTabBar* bar = Tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(Index).center());
    // In a void helper, a failed ASSERT only returns from ClickTab; the calling test goes on.
    ASSERT_EQ(Tabs->currentIndex(), Index);
  }

  TServerSandbox Sandbox;
  std::unique_ptr<TTalkhubModule> Module;
  std::unique_ptr<TTalkhubForm> Form;
  std::unique_ptr<TVoiceClientProcess> Client;
};

QStringList PairsOf(const QString& Catalogue) {
  QStringList pairs;
  // Builds "language-country" from each country under each language, for example ids "it" and "IT"
  // give "it-IT". A reply that does not parse gives an empty list, so a contains check on it is
  // false.
  const TXMLDocumentPtr doc = LoadXMLFromString(Catalogue);
  if (doc)
    for (pugi::xml_node l : doc->child("VoiceMgr").child("languages").children("language"))
      for (pugi::xml_node c : l.children("country"))
        pairs << GetAttribute(l, "id") + QLatin1Char('-') + GetAttribute(c, "id");
  return pairs;
}

TEST_F(ControlPanel, UncheckingALanguageWithdrawsItFromTheCatalogueAClientReceives) {
  Connect();
  const int row = LanguageRow(S("fr-FR"));
  ASSERT_GE(row, 0);
  QListWidget* list = Form->ListLanguages;
  const QRect rect = list->visualItemRect(list->item(row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  ASSERT_EQ(list->currentRow(), row);
  // The voices of the chosen pair are shown.
  EXPECT_GT(Form->ListVoices->count(), 0);
  // Space toggles the check state of the current item, which the click above selected.
  QTest::keyClick(list, Qt::Key_Space);
  ASSERT_EQ(list->item(row)->checkState(), Qt::Unchecked);

  // With no text this only asks for the catalogue; the reply comes back as a msg event with the
  // same code.
  Client->Send(VC_Msg_Catalogue);
  TClientEvent catalogue;
  ASSERT_TRUE(ClientSees(
      [](const TClientEvent& e) { return e.Kind == S("msg") && e.Code == VC_Msg_Catalogue; },
      &catalogue));
  EXPECT_FALSE(PairsOf(catalogue.Text).contains(S("fr-FR")));
  EXPECT_TRUE(PairsOf(catalogue.Text).contains(S("it-IT")));

  // Checked again, it is offered again.
  QTest::keyClick(list, Qt::Key_Space);
  // The first catalogue reply was consumed when it matched, so this wait can only match a new one.
  Client->Send(VC_Msg_Catalogue);
  ASSERT_TRUE(ClientSees(
      [](const TClientEvent& e) { return e.Kind == S("msg") && e.Code == VC_Msg_Catalogue; },
      &catalogue));
  EXPECT_TRUE(PairsOf(catalogue.Text).contains(S("fr-FR")));
}

TEST_F(ControlPanel, TheVoiceTestSpeaksTheChosenVoice) {
  QListWidget* voices = Form->ListVoices;
  ASSERT_GE(voices->count(), 2);
  QTest::mouseClick(voices->viewport(), Qt::LeftButton, {},
                    voices->visualItemRect(voices->item(1)).center());
  int spoken = 0;
  // Counts only the changes to status 1, since the bool adds 1 or 0.
  Module->VoiceManager->OnStatusChange = [&](int Status) { spoken += Status == 1; };
  QTest::mouseClick(Form->ButtonTestVoice, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return spoken > 0; }));
  EXPECT_EQ(Module->VoiceManager->currentGUID, S("Talkhub"));
  // The stop button of the exit page ends it.
  ClickTab(Form->Pages, 3);
  auto* stop = Form->findChild<QPushButton*>(S("ButtonStopVoice"));
  ASSERT_TRUE(stop);
  QTest::mouseClick(stop, Qt::LeftButton);
  // Checked right after the click with no wait, so the stop must take effect before the click
  // returns.
  EXPECT_EQ(Module->VoiceManager->PlayStatus, 0);
}

TEST_F(ControlPanel, ClientListAndLogShowWhatClientsDo) {
  ClickTab(Form->Pages, 1);
  ClickTab(Form->DiagPages, 3);
  // Every level of detail, by the keyboard.
  Form->LogDetail->setFocus();
  // End moves the detail control to its last step, which must be the logger's maximum level.
  QTest::keyClick(Form->LogDetail, Qt::Key_End);
  ASSERT_EQ(Module->Logger->LogLevel, Module->Logger->MaxLevel());
  Connect();
  ClickTab(Form->DiagPages, 1);
  ASSERT_TRUE(WaitUntil([&] { return Form->ClientListView->topLevelItemCount() == 1; }));
  EXPECT_EQ(Form->ClientListView->topLevelItem(0)->text(0), Client->GUID);
  EXPECT_TRUE(Form->ClientListView->topLevelItem(0)->text(1).startsWith(S("nw_voice_client")));

  // The reply is awaited before the log is read, so the request has been handled by then.
  Client->Request(SayRequest(S("Ciao a tutti.")));
  ASSERT_TRUE(ClientSees(
      [](const TClientEvent& e) { return e.Kind == S("msg") && e.Code == VC_Msg_Request; },
      nullptr));
  ClickTab(Form->DiagPages, 3);
  const QString log = Form->LogView->toPlainText();
  // On failure only the last 2000 characters of the log are printed.
  EXPECT_TRUE(log.contains(S("Received Command"))) << log.right(2000).toStdString();
  EXPECT_TRUE(log.contains(S("Ciao a tutti."))) << log.right(2000).toStdString();

  // Closing hides the window; the server goes on serving.
  Form->close();
  EXPECT_FALSE(Form->isVisible());
  Client->Request(SayRequest(S("Ancora qui.")));
  TClientEvent reply;
  ASSERT_TRUE(ClientSees(
      [](const TClientEvent& e) { return e.Kind == S("msg") && e.Code == VC_Msg_Request; },
      &reply));
  EXPECT_EQ(ReplyError(reply.Text), QString());
  Client->Quit();
}

} // namespace
