#include "ServerTestUtil.h"

#include <mod_VoiceCommon.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

using namespace thtest;

namespace {

QString S(const char* Text) {
  return QString::fromUtf8(Text);
}

// Shows the server's log when a test fails.
class TalkhubServer : public ::testing::Test {
protected:
  void TearDown() override {
    if (HasFailure())
      std::fprintf(stderr, "--- server log ---\n%s\n", qPrintable(Sandbox->Log().right(20000)));
  }
  std::unique_ptr<TServerSandbox> Sandbox = std::make_unique<TServerSandbox>();

  // A client connected to the sandbox's server (started by the first one).
  std::unique_ptr<TVoiceClientProcess> ConnectedClient() {
    auto client = std::make_unique<TVoiceClientProcess>(*Sandbox);
    EXPECT_TRUE(client->Started());
    client->Connect();
    EXPECT_TRUE(
        client->WaitFor([](const TClientEvent& e) { return e.Kind == QLatin1String("connected"); },
                        nullptr, StartTimeoutMs));
    return client;
  }
};

// The language-country pairs of a catalogue document, in order.
QStringList PairsOf(const QString& Catalogue) {
  QStringList pairs;
  const TXMLDocumentPtr doc = LoadXMLFromString(Catalogue);
  if (!doc)
    return {S("<unparsable>")};
  for (pugi::xml_node l : doc->child("VoiceMgr").child("languages").children("language"))
    for (pugi::xml_node c : l.children("country"))
      pairs << GetAttribute(l, "id") + QLatin1Char('-') + GetAttribute(c, "id");
  return pairs;
}

// 1-based positions of the first character of each word of a text, marks left out.
QSet<uint32_t> WordStarts(const QString& Text) {
  QSet<uint32_t> starts;
  bool inWord = false;
  for (qsizetype i = 0; i < Text.size(); ++i) {
    const bool letter = Text[i].isLetterOrNumber();
    if (letter && !inWord)
      starts.insert(static_cast<uint32_t>(i + 1));
    inWord = letter || (inWord && Text[i] == QLatin1Char('\''));
  }
  return starts;
}

// Samples of a 16-bit mono WAV file, from its header; -1 when it is not one.
qint64 WavSamples(const QString& File, int* Rate) {
  const QByteArray bytes = nwtest::ReadAll(File);
  if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
    return -1;
  const auto u32 = [&](int at) {
    return quint32(uchar(bytes[at])) | quint32(uchar(bytes[at + 1])) << 8 |
           quint32(uchar(bytes[at + 2])) << 16 | quint32(uchar(bytes[at + 3])) << 24;
  };
  *Rate = static_cast<int>(u32(24));
  const int dataAt = bytes.indexOf("data", 12);
  if (dataAt < 0)
    return -1;
  return u32(dataAt + 4) / 2;
}

TEST_F(TalkhubServer, ClientStartsTheServerAndGetsOnlyTheOfferedLanguages) {
  Sandbox->WriteUserSettings("[Languages]\nfr-FR=0\nla-LA=0\nit-IT=1\n");
  auto client = ConnectedClient();
  EXPECT_TRUE(Sandbox->Running());
  client->Send(VC_Msg_Catalogue);
  TClientEvent catalogue;
  ASSERT_TRUE(client->WaitForMessage(VC_Msg_Catalogue, &catalogue));
  const QStringList pairs = PairsOf(catalogue.Text);
  EXPECT_EQ(pairs.first(), S("it-IT")) << "the interface's language first";
  for (const char* offered : {"it-IT", "en-GB", "en-US", "de-DE", "es-ES", "pt-PT", "pt-BR"})
    EXPECT_TRUE(pairs.contains(S(offered))) << offered;
  EXPECT_FALSE(pairs.contains(S("fr-FR"))) << "withdrawn by the user";
  EXPECT_FALSE(pairs.contains(S("la-LA")));

  // Offered again while the server runs.
  QThread::msleep(20);
  Sandbox->WriteUserSettings("[Languages]\nfr-FR=1\nla-LA=0\n");
  client->Send(VC_Msg_Catalogue);
  ASSERT_TRUE(client->WaitForMessage(VC_Msg_Catalogue, &catalogue));
  EXPECT_TRUE(PairsOf(catalogue.Text).contains(S("fr-FR")));
  EXPECT_FALSE(PairsOf(catalogue.Text).contains(S("la-LA")));
}

TEST_F(TalkhubServer, SpeaksIntoAWavFileWithPositionsOnTheClientsOwnWords) {
  auto client = ConnectedClient();
  struct Row {
    const char* name;
    const char* text;
    const char* language;
  };
  const Row rows[] = {
      {"plain", "Buongiorno a tutti.", "it-IT"},
      {"accents and a line break", "Perché la città\r\nè così bella?", "it-IT"},
      {"universal marks", "Hello @(SPEED)@=70 dear @(SPEED)@/ friends of @(PITCH)@=60 mine.",
       "en-GB"},
  };
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString text = S(row.text);
    const QString wav = Sandbox->File(QStringLiteral("out/speech%1.wav").arg(index++));
    client->Pending.clear();
    client->Request(SayRequest(text, S(row.language), wav));
    QString error;
    ASSERT_TRUE(client->WaitForReply(&error));
    EXPECT_EQ(error, QString());
    std::vector<uint32_t> positions;
    ASSERT_TRUE(client->WaitFor([&](const TClientEvent& e) {
      if (e.Kind == QLatin1String("msg") && e.Code == VC_Msg_Position)
        positions.push_back(e.Param);
      return e.Kind == QLatin1String("msg") && e.Code == VC_Msg_Status && e.Param == 0;
    }));
    // Marks are no words of the client's text; blanking them keeps the positions.
    QString words = text;
    const QRegularExpression mark(S(R"(@\([A-Z_]+\)@[=/]\S*)"));
    for (auto it = mark.globalMatch(text); it.hasNext();) {
      const auto m = it.next();
      words.replace(m.capturedStart(), m.capturedLength(), QString(m.capturedLength(), u' '));
    }
    const QSet<uint32_t> starts = WordStarts(words);
    ASSERT_GE(positions.size(), 3u);
    for (size_t i = 0; i < positions.size(); ++i) {
      EXPECT_TRUE(starts.contains(positions[i]))
          << "position " << positions[i] << " is no word start of " << row.text;
      if (i > 0) {
        EXPECT_GT(positions[i], positions[i - 1]);
      }
    }
    int rate = 0;
    const qint64 samples = WavSamples(wav, &rate);
    EXPECT_EQ(rate, 16000);
    EXPECT_GT(samples, rate / 2) << "at least half a second of speech";
    EXPECT_LT(samples, rate * 10);
  }
}

TEST_F(TalkhubServer, StopAndSpeedWhileSpeaking) {
  auto client = ConnectedClient();
  client->Request(SayRequest(
      S("Questa è una frase piuttosto lunga, che il server legge con calma, parola dopo parola, "
        "finché qualcuno non gli chiede di smettere di parlare.")));
  ASSERT_TRUE(client->WaitForStatus(1));
  ASSERT_TRUE(client->WaitForMessage(VC_Msg_Position));
  client->Request(
      BuildRequestXML(S("speed"), QString(), false, 50, 90, 75, QString(), QString(), QString()));
  QString error;
  ASSERT_TRUE(client->WaitForReply(&error));
  EXPECT_EQ(error, QString());
  ASSERT_TRUE(client->WaitForMessage(VC_Msg_Position)) << "speech goes on";
  client->Request(S("<THRequest><command>stop</command></THRequest>"));
  ASSERT_TRUE(client->WaitForStatus(0));
  ASSERT_TRUE(client->WaitForReply(&error));
  EXPECT_EQ(error, QString());
  // Nothing more of that speech afterwards.
  EXPECT_FALSE(client->WaitForMessage(VC_Msg_Position, nullptr, 1500));
}

TEST_F(TalkhubServer, ClientThatLosesTheFeedbackHearsStatusTwoOnce) {
  auto a = ConnectedClient();
  auto b = ConnectedClient();
  // A speaks; B changes the volume: A's speech ends with 2 for A and 0 for B.
  a->Request(SayRequest(S("Uno, due, tre.")));
  ASSERT_TRUE(a->WaitForStatus(1));
  b->Request(
      BuildRequestXML(S("volume"), QString(), false, 50, 50, 60, QString(), QString(), QString()));
  QString error;
  ASSERT_TRUE(b->WaitForReply(&error));
  EXPECT_EQ(error, QString());
  ASSERT_TRUE(a->WaitForStatus(2));
  ASSERT_TRUE(b->WaitForStatus(0));
  EXPECT_FALSE(a->WaitForStatus(0, 1000)) << "A hears nothing more of its speech";

  // A speaks; B speaks over it: A hears 2 at once, B hears its own speech from start to end.
  a->Pending.clear();
  b->Pending.clear();
  a->Request(SayRequest(S("Una frase abbastanza lunga da essere interrotta da un altro.")));
  ASSERT_TRUE(a->WaitForStatus(1));
  b->Request(SayRequest(S("Tocca a me.")));
  ASSERT_TRUE(a->WaitForStatus(2));
  ASSERT_TRUE(b->WaitForStatus(1));
  ASSERT_TRUE(b->WaitForMessage(VC_Msg_Position));
  ASSERT_TRUE(b->WaitForStatus(0));
  for (const TClientEvent& e : b->Seen)
    if (e.Kind == QLatin1String("msg") && e.Code == VC_Msg_Status) {
      EXPECT_NE(e.Param, 2u) << "B never lost anything";
    }
}

// Collects a client's positions and statuses until its status 0 (or 2).
struct TSpeechSeen {
  std::vector<uint32_t> Positions;
  std::vector<uint32_t> Statuses;
};

bool WaitForEnd(TVoiceClientProcess& Client, TSpeechSeen& Seen) {
  return Client.WaitFor([&](const TClientEvent& e) {
    if (e.Kind != QLatin1String("msg"))
      return false;
    if (e.Code == VC_Msg_Position)
      Seen.Positions.push_back(e.Param);
    if (e.Code != VC_Msg_Status)
      return false;
    Seen.Statuses.push_back(e.Param);
    return e.Param != VC_Status_Speaking;
  });
}

TEST_F(TalkhubServer, RefusedOrQueuedTextOfAnotherClientLeavesTheSpeakerItsFeedback) {
  auto a = ConnectedClient();
  auto b = ConnectedClient();
  const QString textA = S("Uno due tre quattro cinque sei sette otto nove dieci.");
  const QSet<uint32_t> startsA = WordStarts(textA);
  struct Row {
    const char* name;
    QString request;
    bool accepted;
  };
  const Row rows[] = {
      {"refused say (no such language)", SayRequest(S("Non parlo."), S("xx-XX")), false},
      {"refused say (too long)", SayRequest(QString(5 * 1024 * 1024, QLatin1Char('a'))), false},
      {"say_queue behind A", SayRequest(S("Poi io."), S("it-IT"), QString(), S("say_queue")), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    a->Pending.clear();
    b->Pending.clear();
    a->Request(SayRequest(textA));
    ASSERT_TRUE(a->WaitForStatus(1));
    ASSERT_TRUE(a->WaitForMessage(VC_Msg_Position));
    b->Request(row.request);
    QString error;
    ASSERT_TRUE(b->WaitForReply(&error));
    EXPECT_EQ(error.isEmpty(), row.accepted) << error.toStdString();
    // A hears the rest of its own text and its own end.
    TSpeechSeen seenA;
    ASSERT_TRUE(WaitForEnd(*a, seenA));
    EXPECT_EQ(seenA.Statuses.back(), VC_Status_Idle);
    for (uint32_t p : seenA.Positions)
      EXPECT_TRUE(startsA.contains(p)) << p << " is no word of A's text";
    TSpeechSeen seenB;
    ASSERT_TRUE(WaitForEnd(*b, seenB));
    EXPECT_EQ(seenB.Statuses.back(), VC_Status_Idle);
    if (row.accepted) {
      // B's text follows A's: its own words only.
      EXPECT_EQ(seenB.Positions, (std::vector<uint32_t>{1, 5}));
    } else {
      EXPECT_TRUE(seenB.Positions.empty());
    }
    EXPECT_FALSE(a->WaitForMessage(VC_Msg_Position, nullptr, 300)) << "nothing of B's for A";
  }
}

TEST_F(TalkhubServer, ClientKilledWhileSpeakingIsDroppedAndOthersAreServed) {
  auto a = ConnectedClient();
  auto b = ConnectedClient();
  a->Request(SayRequest(
      S("Questa frase non arriverà mai alla fine, perché chi l'ha chiesta se ne va prima.")));
  ASSERT_TRUE(a->WaitForMessage(VC_Msg_Position));
  a->Crash();
  b->Request(SayRequest(S("Io ci sono ancora.")));
  ASSERT_TRUE(b->WaitForStatus(1));
  ASSERT_TRUE(b->WaitForStatus(0));
  EXPECT_TRUE(Sandbox->Running()) << "B is still connected";
  b->Quit();
  EXPECT_TRUE(Sandbox->WaitUntilEnded()) << "the dead client does not keep the server alive";
}

TEST_F(TalkhubServer, ServerKilledIsStartedAgainByTheNextRequest) {
  auto client = ConnectedClient();
  ASSERT_TRUE(Sandbox->Running());
  Sandbox->KillServers();
  ASSERT_TRUE(Sandbox->WaitUntilEnded());
  client->Request(SayRequest(S("Eccomi di nuovo.")));
  QString error;
  ASSERT_TRUE(client->WaitForReply(&error));
  EXPECT_EQ(error, QString());
  EXPECT_TRUE(client->WaitForStatus(0));
}

TEST_F(TalkhubServer, BadRequestsAreAnsweredAndTheServerGoesOn) {
  auto client = ConnectedClient();
  struct Row {
    const char* name;
    QString text;
    QString error;
    bool echoed; // a request the server read comes back whole in the reply
  };
  const Row rows[] = {
      {"not xml", S("<THRequest><command>say</command>"), ERR_Invalid_XML, false},
      // Elements and text before the root: a reader that skipped them would obey a request the
      // client never sent as one.
      {"elements before the root",
       S("an><pitch>34</pitch><text><![CDATA[@z]]></text>>/THReque{t<THRequest><command>say"
         "</command><scan>\"1</scan><pitch>34</pitch><text><![CDATA[@z]]></text></THRequest>"),
       ERR_Invalid_XML, false},
      {"second root", SayRequest(S("x")) + S("<THRequest><command>stop</command></THRequest>"),
       ERR_Invalid_XML, false},
      {"control character", SayRequest(S("a")).replace(S("[a]"), S("[a\x01]")), ERR_Invalid_XML,
       false},
      {"no command", S("<THRequest/>"), ERR_Invalid_Command, true},
      {"five megabytes", SayRequest(QString(5 * 1024 * 1024, QLatin1Char('a'))), ERR_Text_Too_Long,
       false},
      {"relative file", SayRequest(S("x"), S("it-IT"), S("x.wav")), S("ERR_Invalid_Output"), true},
      {"unknown command", S("<THRequest><command>dance</command></THRequest>"), ERR_Invalid_Command,
       true},
      {"unknown language", SayRequest(S("Ciao."), S("xx-XX")), ERR_Invalid_Voice, true},
      {"language by name", SayRequest(S("Ciao."), S("italiano")), ERR_Invalid_Voice, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    client->Pending.clear();
    client->Request(row.text);
    TClientEvent reply;
    ASSERT_TRUE(client->WaitForMessage(VC_Msg_Request, &reply));
    EXPECT_EQ(ReplyError(reply.Text), row.error);
    const TXMLDocumentPtr doc = LoadXMLFromString(reply.Text);
    ASSERT_TRUE(doc);
    const pugi::xml_node data = doc->child("Talkhub").child("data");
    EXPECT_EQ(SaveXMLToString(data.first_child(), false), row.echoed ? row.text : QString());
    // Every refused say ends the wait of a client that counts itself speaking.
    if (row.text.contains(S("<command>say</command>")))
      EXPECT_TRUE(client->WaitForStatus(VC_Status_Idle));
  }
  // A voice name of the client's own is not the server's to use.
  client->Pending.clear();
  client->Request(S("<THRequest><command>say</command><language>it-IT</language>"
                    "<voice_internal>Nessuna voce</voice_internal><text><![CDATA[Va bene.]]>"
                    "</text></THRequest>"));
  {
    QString error;
    ASSERT_TRUE(client->WaitForReply(&error));
    EXPECT_EQ(error, QString());
    ASSERT_TRUE(client->WaitForStatus(VC_Status_Idle));
  }
  // A code the server does not know is ignored; it keeps serving.
  client->Send(0xDEAC77, 5, S("?"));
  client->Request(SayRequest(S("Tutto bene.")));
  QString error;
  ASSERT_TRUE(client->WaitForReply(&error));
  EXPECT_EQ(error, QString());
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(S(NW_TALKHUB)).absolutePath() + S("/x.wav")));
}

TEST_F(TalkhubServer, FloodOfRequestsLeavesTheServerServing) {
  auto flooder = ConnectedClient();
  auto other = ConnectedClient();
  // More requests than a ring holds, without waiting for any answer; then it leaves.
  for (int i = 0; i < 300; ++i)
    flooder->Request(SayRequest(QStringLiteral("Parola numero %1.").arg(i)));
  QString ignored;
  ASSERT_TRUE(flooder->WaitForReply(&ignored)) << "the flood is being served";
  flooder->Quit();
  ASSERT_TRUE(flooder->WaitForExit());
  // The server's ring may still be full of the flood: a refused post is simply sent again.
  TClientEvent answer;
  for (int attempt = 0; attempt < 100; ++attempt) {
    other->Request(SayRequest(S("Ci sono anch'io.")));
    ASSERT_TRUE(other->WaitFor(
        [](const TClientEvent& e) {
          return e.Kind == QLatin1String("sendfailed") ||
                 (e.Kind == QLatin1String("msg") && e.Code == VC_Msg_Request);
        },
        &answer));
    if (answer.Kind != QLatin1String("sendfailed"))
      break;
    QThread::msleep(200);
  }
  ASSERT_EQ(answer.Kind, S("msg"));
  EXPECT_EQ(ReplyError(answer.Text), QString());
  // Only its own words: nothing of the flood is left to speak after a say.
  std::vector<uint32_t> positions;
  ASSERT_TRUE(other->WaitFor([&](const TClientEvent& e) {
    if (e.Kind == QLatin1String("msg") && e.Code == VC_Msg_Position)
      positions.push_back(e.Param);
    return e.Kind == QLatin1String("msg") && e.Code == VC_Msg_Status && e.Param == 0;
  }));
  EXPECT_EQ(positions, (std::vector<uint32_t>{1, 4, 9, 14}));
  EXPECT_TRUE(Sandbox->Running());
}

TEST_F(TalkhubServer, EndsWhenTheLastClientLeavesOrWhenAskedTo) {
  auto a = ConnectedClient();
  auto b = ConnectedClient();
  a->Quit();
  ASSERT_TRUE(a->WaitForExit());
  QThread::msleep(300);
  EXPECT_TRUE(Sandbox->Running()) << "B is still there";
  b->Quit();
  EXPECT_TRUE(Sandbox->WaitUntilEnded());

  auto c = ConnectedClient();
  ASSERT_TRUE(Sandbox->Running());
  c->Send(VC_Msg_Terminate);
  EXPECT_TRUE(Sandbox->WaitUntilEnded());
}

TEST_F(TalkhubServer, SecondStartWithAClientGUIDMakesTheServerReadyForThatClient) {
  auto client = ConnectedClient();
  QProcess second;
  second.setProcessEnvironment(Sandbox->Env);
  second.start(S(NW_TALKHUB), {client->GUID});
  ASSERT_TRUE(second.waitForFinished(EventTimeoutMs)) << "the second process ends by itself";
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_TRUE(client->WaitForMessage(VC_Msg_Ready));
  EXPECT_TRUE(Sandbox->Running());

  // A second start with --settings has the running server show its window, and ends.
  QProcess settings;
  settings.setProcessEnvironment(Sandbox->Env);
  settings.start(S(NW_TALKHUB), {S("--settings")});
  ASSERT_TRUE(settings.waitForFinished(EventTimeoutMs));
  EXPECT_EQ(settings.exitStatus(), QProcess::NormalExit);
  QDeadlineTimer deadline(EventTimeoutMs);
  while (!Sandbox->Log().contains(S("Show window")) && !deadline.hasExpired())
    QThread::msleep(20);
  EXPECT_TRUE(Sandbox->Log().contains(S("Show window")));
  EXPECT_EQ(Sandbox->ServerPids().size(), 1u) << "the first server alone runs";
}

// A copy of the program and its data in a folder of the test, started directly so that its exit
// status can be read.
class TalkhubCopy : public TalkhubServer {
protected:
  QString CopyProgram(bool AsService) {
    const QString from = QFileInfo(S(NW_TALKHUB)).absolutePath();
    const QString to = Sandbox->File(S("prog"));
    QDir().mkpath(to + S("/modules/SAPI5"));
    for (const char* name :
         {"talkhub", "Talkhub.db", "languages.xml", "locale.xml", "machine-settings.ini"})
      EXPECT_TRUE(QFile::copy(from + QLatin1Char('/') + S(name), to + QLatin1Char('/') + S(name)))
          << name;
    for (const QString& module : QDir(from + S("/modules/SAPI5")).entryList(QDir::Files))
      QFile::copy(from + S("/modules/SAPI5/") + module, to + S("/modules/SAPI5/") + module);
    QByteArray engines = nwtest::ReadAll(from + S("/engines.xml"));
    if (AsService)
      engines.replace("<service>0</service>", "<service>1</service>");
    QFile out(to + S("/engines.xml"));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(engines);
    Sandbox->Program = to + S("/talkhub");
    return Sandbox->Program;
  }
};

TEST_F(TalkhubCopy, ServiceStaysWithoutClientsAndEndsWhenItsProgramFileDisappears) {
  const QString program = CopyProgram(true);
  QProcess server;
  server.setProcessEnvironment(Sandbox->Env);
  server.start(program, {});
  ASSERT_TRUE(server.waitForStarted(StartTimeoutMs));
  // Master before the client looks, or the client would start a server of its own.
  QDeadlineTimer deadline(StartTimeoutMs);
  while (!Sandbox->Running() && !deadline.hasExpired())
    QThread::msleep(10);
  ASSERT_TRUE(Sandbox->Running());
  auto client = ConnectedClient();
  client->Quit();
  ASSERT_TRUE(client->WaitForExit());
  EXPECT_FALSE(server.waitForFinished(1500)) << "a service stays when its last client has gone";
  ASSERT_TRUE(QFile::remove(program));
  ASSERT_TRUE(server.waitForFinished(EventTimeoutMs));
  EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(server.exitCode(), 1);
}

} // namespace

namespace {

TEST_F(TalkhubServer, ToolSpeaksThroughTheServerItStartsAndPrintsThePositions) {
  QProcess tool;
  tool.setProcessEnvironment(Sandbox->Env);
  const QString wav = Sandbox->File(S("out/tool.wav"));
  tool.start(S(NW_TALKHUB_TOOL), {S("--server"), S("speak"), S("Il gatto dorme sul divano."),
                                  S("--lang"), S("it-IT"), S("--wav"), wav, S("--positions")});
  ASSERT_TRUE(tool.waitForFinished(EventTimeoutMs));
  EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
  EXPECT_EQ(QString::fromUtf8(tool.readAllStandardOutput()),
            S("1\tIl\n4\tgatto\n10\tdorme\n16\tsul\n20\tdivano\n"));
  int rate = 0;
  EXPECT_GT(WavSamples(wav, &rate), 8000);
  EXPECT_TRUE(Sandbox->WaitUntilEnded()) << "the server ends when the tool has gone";

  // Line breaks cross the protocol as CR LF; the tool counts in the text it was given.
  tool.start(S(NW_TALKHUB_TOOL),
             {S("--server"), S("speak"), S("Il gatto mangia il pesce,\npoi dorme sul divano."),
              S("--lang"), S("it-IT"), S("--wav"), wav, S("--positions")});
  ASSERT_TRUE(tool.waitForFinished(EventTimeoutMs));
  EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
  EXPECT_TRUE(QString::fromUtf8(tool.readAllStandardOutput())
                  .endsWith(S("27\tpoi\n31\tdorme\n37\tsul\n41\tdivano\n")));

  // A voice of the second family (when installed) speaks through the server too; a client that
  // comes right after that server has ended is served (a server that took long to end once left
  // it waiting).
  if (QFileInfo::exists(S("/usr/share/festival/voices/italian/lp_diphone"))) {
    tool.start(S(NW_TALKHUB_TOOL),
               {S("--server"), S("speak"), S("Il gatto dorme."), S("--lang"), S("it-IT"),
                S("--voice"), S("Lorenzo"), S("--wav"), wav, S("--positions")});
    ASSERT_TRUE(tool.waitForFinished(EventTimeoutMs));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(tool.readAllStandardOutput()), S("1\tIl\n4\tgatto\n10\tdorme\n"));
  }
  // A tool that comes in the few milliseconds while the server is ending can still wait for it
  // until its start bound runs out; that window is not what this part is about.
  EXPECT_TRUE(Sandbox->WaitUntilEnded());
  tool.start(S(NW_TALKHUB_TOOL), {S("--server"), S("speak"), S("x"), S("--lang"), S("it-IT"),
                                  S("--wav"), S("/no/such/folder/x.wav")});
  ASSERT_TRUE(tool.waitForFinished(EventTimeoutMs));
  EXPECT_EQ(tool.exitCode(), 1);
  EXPECT_TRUE(tool.readAllStandardError().contains("ERR_Invalid_Output"));
}

} // namespace
