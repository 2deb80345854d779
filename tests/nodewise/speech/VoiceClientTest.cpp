// The voice client against the real voice server: start, catalogue, speech with positions, stop,
// waits that a handler ends by destroying the client's owner, and no server at all.

#include "SpeechTestUtil.h"

#include <mod_VoiceClient.h>

#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

using namespace sptest;

TEST(VoiceClient, StartsTheServerAndSelectsTheFirstLanguageOfTheCatalogue) {
  TPrivateServer server;
  ASSERT_FALSE(server.Running());
  auto client = server.NewClient();
  int infos = 0;
  client->OnReceivedInfo = [&] { ++infos; };
  ASSERT_TRUE(client->ConnectAndWaitForCatalogue(WaitMs))
      << client->LastProblemText().toStdString();
  EXPECT_TRUE(server.Running());
  EXPECT_TRUE(client->Connected());
  EXPECT_EQ(infos, 1);
  ASSERT_GT(client->GetNumLanguages(), 1);
  // The first entry is selected with its first voice.
  EXPECT_EQ(client->GetCurrentLanguageIndex(), 0);
  EXPECT_EQ(client->GetCurrentLanguageName(), client->GetLanguageCodeByIndex(0));
  EXPECT_FALSE(client->GetCurrentVoiceName().isEmpty());
  EXPECT_EQ(client->GetCurrentVoiceName(), client->GetVoiceName(0));
  // Names and codes go both ways; a language is chosen by code, name or index.
  QStringList codes;
  client->GetLanguageCodes(codes);
  const int en = int(codes.indexOf(QStringLiteral("en-GB")));
  ASSERT_GE(en, 0);
  const QString name = client->GetLanguageName(en);
  EXPECT_FALSE(name.isEmpty());
  EXPECT_EQ(client->GetLanguageCode(name), QStringLiteral("en-GB"));
  client->SelectLanguageByCode(QStringLiteral("en-GB"));
  EXPECT_EQ(client->GetCurrentLanguageIndex(), en);
  QStringList voices;
  client->GetVoicesNames(voices);
  ASSERT_FALSE(voices.isEmpty());
  EXPECT_EQ(client->GetCurrentVoiceName(), voices.first());
  EXPECT_FALSE(client->GetGender(voices.first()).isEmpty());
  EXPECT_FALSE(client->GetTestMessage().isEmpty());
  // A code the catalogue lacks changes nothing and has no voice.
  client->SelectLanguageByCode(QStringLiteral("xx-XX"));
  EXPECT_EQ(client->GetCurrentLanguageName(), QStringLiteral("en-GB"));
  EXPECT_FALSE(client->HasVoiceFor(QStringLiteral("xx-XX")));
  EXPECT_TRUE(client->HasVoiceFor(QStringLiteral("it-IT")));
  client->Disconnect();
}

// Positions come back 1-based in the caller's text, also after a lone line feed (which travels
// as CR LF), and the status goes 1 then 0.
TEST(VoiceClient, SaysATextWithPositionsInTheCallersText) {
  TPrivateServer server;
  auto client = server.ConnectedClient();
  ASSERT_TRUE(client->HasCatalogue());
  client->SelectLanguageByCode(QStringLiteral("it-IT"));
  std::vector<uint32_t> positions;
  std::vector<int> statuses;
  client->OnPositionChange = [&](uint32_t P) { positions.push_back(P); };
  client->OnStatusChange = [&](int S) { statuses.push_back(S); };
  const QString text = QStringLiteral("uno due\ntre quattro");
  client->Say(text);
  EXPECT_TRUE(client->IsTalking());
  ASSERT_EQ(client->WaitUntilTalkEnd(), TVoiceClient::TWaitResult::wrDone);
  EXPECT_EQ(client->GetStatus(), 0);
  EXPECT_TRUE(client->LastRequestError().isEmpty());
  EXPECT_EQ(statuses, (std::vector<int>{1, 0}));
  EXPECT_EQ(positions, (std::vector<uint32_t>{1, 5, 9, 13}));
}

TEST(VoiceClient, EmptyTextSendsNothing) {
  TPrivateServer server;
  auto client = server.ConnectedClient();
  int changes = 0;
  client->OnStatusChange = [&](int) { ++changes; };
  client->Say(QString());
  EXPECT_EQ(client->GetStatus(), 0);
  EXPECT_EQ(changes, 0);
}

TEST(VoiceClient, StopInTheMiddleEndsTheSpeech) {
  TPrivateServer server;
  auto client = server.ConnectedClient();
  client->SelectLanguageByCode(QStringLiteral("en-GB"));
  std::vector<uint32_t> positions;
  client->OnPositionChange = [&](uint32_t P) { positions.push_back(P); };
  const QString text = QStringLiteral(
      "This is a long text that goes on and on, so that it can be stopped well before its end. "
      "It has a second sentence, and a third one too, and the last word is finale.");
  client->Say(text);
  ASSERT_TRUE(WaitFor([&] { return positions.size() >= 2; }));
  client->Stop();
  EXPECT_EQ(client->GetStatus(), 0);
  EXPECT_EQ(client->PrevStatus(), 0);
  EXPECT_FALSE(client->IsTalking());
  // The server stops too: the last word is never reached.
  const uint32_t last = uint32_t(text.lastIndexOf(QStringLiteral("finale")) + 1);
  WaitFor([] { return false; }, 1500);
  EXPECT_FALSE(client->IsTalking());
  for (uint32_t p : positions)
    EXPECT_LT(p, last);
}

// A window closed while its speech is waited for: the wait ends without touching the client.
TEST(VoiceClient, WaitEndsSafelyWhenAHandlerDestroysTheOwner) {
  TPrivateServer server;
  auto* owner = new QObject;
  auto client = server.NewClient();
  TVoiceClient* raw = client.release();
  raw->setParent(owner);
  ASSERT_TRUE(raw->ConnectAndWaitForCatalogue(WaitMs));
  raw->SelectLanguageByCode(QStringLiteral("en-GB"));
  raw->OnPositionChange = [owner](uint32_t) {
    // What a close button does: the owner goes once the current event is done.
    QTimer::singleShot(0, owner, [owner] { delete owner; });
  };
  raw->Say(QStringLiteral("Closing the window while this long sentence is still being spoken "
                          "must not crash the program."));
  EXPECT_EQ(raw->WaitUntilTalkEnd(), TVoiceClient::TWaitResult::wrDestroyed);
}

TEST(VoiceClient, ServerEndingDuringSpeechEndsTheWait) {
  TPrivateServer server;
  auto client = server.ConnectedClient();
  client->SelectLanguageByCode(QStringLiteral("en-GB"));
  bool killed = false;
  client->OnPositionChange = [&](uint32_t) {
    if (!killed) {
      killed = true;
      server.KillServers(); // the server dies without a word
    }
  };
  client->Say(QStringLiteral("A text long enough that the server ends before it is spoken "
                             "through, and the waiting client must notice that by itself."));
  EXPECT_EQ(client->WaitUntilTalkEnd(), TVoiceClient::TWaitResult::wrDone);
  EXPECT_TRUE(killed);
  EXPECT_FALSE(client->IsTalking());
  EXPECT_EQ(client->LastProblem(), TVoiceProblem::vpServerLost);
}

struct TNoServerCase {
  const char* Name;
  QString Program;
};

// No program to start: a clear result at once, nothing waits, and speaking does nothing.
TEST(VoiceClient, NoServerProgramGivesAClearProblem) {
  const nwtest::TTempDir dir;
  const QString notExecutable = dir.Write(QStringLiteral("talkhub"), "just text\n");
  const std::vector<TNoServerCase> cases = {
      {"missing", QStringLiteral("/nonexistent/folder/talkhub")},
      {"not a program", notExecutable},
  };
  for (const TNoServerCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPrivateServer server;
    auto client = server.NewClient();
    client->ServerFullPath = c.Program;
    int errors = 0;
    client->OnError = [&](TCSP_Error) { ++errors; };
    EXPECT_FALSE(client->ConnectAndWaitForCatalogue(WaitMs));
    EXPECT_EQ(client->LastProblem(), TVoiceProblem::vpServerMissing);
    EXPECT_TRUE(client->LastProblemText().contains(c.Program));
    EXPECT_GE(errors, 1);
    EXPECT_EQ(client->GetNumLanguages(), 0);
    client->Say(QStringLiteral("niente"));
    EXPECT_FALSE(client->IsTalking());
    EXPECT_EQ(client->WaitUntilTalkEnd(), TVoiceClient::TWaitResult::wrDone);
    EXPECT_FALSE(server.Running());
  }
}

TEST(VoiceClient, RefusedRequestIsReportedInWords) {
  TPrivateServer server;
  auto client = server.ConnectedClient();
  std::vector<TVoiceProblem> problems;
  client->OnProblem = [&](TVoiceProblem p, const QString&) { problems.push_back(p); };
  // A file the server may not write (the path must be absolute): it refuses and the client
  // stops waiting.
  client->SelectWaveOutput(QStringLiteral("relative/file.wav"));
  client->Say(QStringLiteral("nessun file"));
  ASSERT_EQ(client->WaitUntilTalkEnd(), TVoiceClient::TWaitResult::wrDone);
  ASSERT_TRUE(WaitFor([&] { return !client->LastRequestError().isEmpty(); }));
  EXPECT_EQ(client->LastRequestError(), QStringLiteral("ERR_Invalid_Output"));
  EXPECT_EQ(client->LastProblem(), TVoiceProblem::vpRequestFailed);
  EXPECT_EQ(client->LastProblemText(), QStringLiteral("The sound file cannot be written there."));
  EXPECT_EQ(problems, (std::vector<TVoiceProblem>{TVoiceProblem::vpRequestFailed}));
}

TEST(VoiceParams, ValuesAreKeptWithinRangeAndRequestsCarryWhatTheCommandNeeds) {
  TVoiceParams p(QStringLiteral("it-IT"));
  p.SetVolume(150);
  EXPECT_EQ(p.Volume(), 100);
  p.SetVolume(-5);
  EXPECT_EQ(p.Volume(), 0);
  p.SetSpeed(70);
  p.Command = QStringLiteral("speed");
  EXPECT_EQ(p.AsXML(), QStringLiteral("<THRequest><command>speed</command><speed>70</speed>"
                                      "</THRequest>"));
  p.Command = QStringLiteral("stop");
  EXPECT_EQ(p.AsXML(), QStringLiteral("<THRequest><command>stop</command></THRequest>"));
  p.Command = QStringLiteral("say");
  p.Voice = QStringLiteral("Marco");
  const QString say = p.GetTextXML(QStringLiteral("ciao"));
  EXPECT_TRUE(say.contains(QStringLiteral("<language>it-IT</language>")));
  EXPECT_TRUE(say.contains(QStringLiteral("<voice>Marco</voice>")));
  EXPECT_TRUE(say.contains(QStringLiteral("<![CDATA[ciao]]>")));
  p.Reset();
  EXPECT_EQ(p.Volume(), 75);
  EXPECT_EQ(p.Language(), QStringLiteral("it-IT"));
  EXPECT_TRUE(p.Voice.isEmpty());
}
