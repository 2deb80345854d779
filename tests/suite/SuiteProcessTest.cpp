// The suite between real processes: this test plays the controller "ctl" in-process and the
// application "app" is a helper process (or a program the suite starts itself). Every GUID is
// fresh, every wait bounded, and every process started is ended.
#include "ChildProcess.h"
#include "MaxInstance.h"
#include "RichContent.h"
#include "TRichEdit.h"
#include "TestSupport.h"
#include "WaitFor.h"
#include "mod_CSP_Client.h"
#include "mod_CSP_Events.h"
#include "mod_SharedMemory.h"
#include "mod_SuiteCommunicator.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

using namespace nwtest;

namespace {

const QString HelperPath = QStringLiteral(NW_SUITE_HELPER);
const QString ToolPath = QStringLiteral(NW_SUITE_TOOL);

QString Fresh() {
  return CSP_GUIDString(QUuid::createUuid());
}

QString Hex(const QByteArray& Bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(Bytes, QCryptographicHash::Sha1).toHex());
}

bool BlockExists(const QString& GUID, uint32_t Size) {
  nwplatform::TShmBlock probe;
  return probe.OpenExisting(GUID, Size) || probe.Error() != ENOENT;
}

// Ends the process whose id a program wrote into a file, when the test ends.
struct TPidFileGuard {
  QString File;
  ~TPidFileGuard() {
    QFile f(File);
    if (!f.open(QIODevice::ReadOnly))
      return;
    for (const QByteArray& line : f.readAll().split('\n'))
      if (const qint64 pid = line.trimmed().toLongLong(); pid > 0)
        ::kill(pid_t(pid), SIGKILL);
  }
};

// A suite of "ctl" (this test, first and so the controller), "app" (a helper started through a
// script, so the suite can start it too) and "suite-tool".
class SuiteProcessTest : public ::testing::Test {
protected:
  SuiteProcessTest() {
    CtlGUID = Fresh();
    AppGUID = Fresh();
    ToolGUID = Fresh();
    Pids.File = Dir.File("pids");
    WriteScript("app", "--as app " + AppOptions);
    WriteConfig();
    Ctl.ConfigFile = Config();
    Ctl.AppID = QStringLiteral("ctl");
    Ctl.OnLog = [this](const QString& Line) { Log << Line; };
    Ctl.OnSignal = [this](const QString& From, uint32_t& S, uint32_t& T) {
      if (S != SuiteSignal_Message && S != SuiteSignal_Acknowledge)
        Signals << QStringLiteral("%1 %2 %3").arg(From).arg(S).arg(T);
    };
  }
  ~SuiteProcessTest() override {
    // An application left running is asked to go, then killed by the guard.
    if (IsInstanceRunning(AppGUID) && Ctl.Server().Running())
      Ctl.SignalTo(QStringLiteral("app"), SuiteSignal_Shutdown, 0);
    nwtest::WaitFor([&] { return !IsInstanceRunning(AppGUID); }, 3000);
  }

  QString Config() const { return Dir.File("component.xml"); }
  // The program the suite starts for "app": the helper with these options.
  void WriteScript(const QString& Name, const QString& Options) {
    const QString path = Dir.File(Name + ".sh");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        QStringLiteral("#!/bin/sh\nexec '%1' --config '%2' --pidfile '%3' %4 \"$@\" >> '%5' 2>&1\n")
            .arg(HelperPath, Config(), Pids.File, Options, Dir.File(Name + ".out"))
            .toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  void WriteConfig(const QString& First = {}) {
    QString xml = QStringLiteral("<suite>") + First;
    const auto add = [&](const QString& Name, const QString& Guid, const QString& Exe) {
      xml += QStringLiteral("<component><name>%1</name><guid>%2</guid><exe>%3</exe></component>")
                 .arg(Name, Guid, Exe);
    };
    add("ctl", CtlGUID, "");
    add("app", AppGUID, Dir.File("app.sh"));
    add("suite-tool", ToolGUID, "");
    Dir.Write("component.xml", (xml + "</suite>").toUtf8());
  }
  // Starts the helper as "app" itself, with a pipe to it.
  void StartApp(const QStringList& Options = {}) {
    ASSERT_TRUE(App.Start(HelperPath, QStringList{"--config", Config(), "--as", "app"} + Options));
    // ReadLine goes on after this line.
    ASSERT_TRUE(App.ReadLine().startsWith("started app"));
  }
  bool SignalSeen(const QString& Line, int TimeoutMs = 20000) {
    return nwtest::WaitFor([&] { return Signals.contains(Line); }, TimeoutMs);
  }
  // Runs the tool to its end, keeping this thread's suite working meanwhile.
  int Tool(const QStringList& Args, QString* Out = nullptr) {
    TChildProcess tool;
    if (!tool.Start(ToolPath, QStringList{"--config", Config()} + Args))
      return -1;
    if (!tool.WaitForExit(60000))
      return -1;
    if (Out)
      *Out = tool.Lines().join('\n');
    return tool.ExitCode();
  }

  TTempDir Dir;
  TPidFileGuard Pids;
  QString CtlGUID, AppGUID, ToolGUID;
  QString AppOptions;
  TSuiteCommunicator Ctl;
  TChildProcess App;
  QStringList Log;
  QStringList Signals;
};

QImage Picture(int Seed) {
  QImage image(20 + Seed, 10 + 2 * Seed, QImage::Format_ARGB32);
  image.fill(QColor(10 * Seed, 200 - 20 * Seed, 60));
  QPainter p(&image);
  p.drawEllipse(2, 2, 10, 6 + Seed);
  return image;
}

QString PixelDigest(const QImage& Image) {
  const QImage argb = Image.convertToFormat(QImage::Format_ARGB32);
  return Hex(QByteArray(reinterpret_cast<const char*>(argb.constBits()), argb.sizeInBytes()));
}

} // namespace

TEST_F(SuiteProcessTest,
       ThreeAttachmentsOfEachKindArriveIntactAndTheBlocksGoWithTheAcknowledgement) {
  StartApp();
  ASSERT_TRUE(Ctl.Start());
  TSuiteMessage* msg = Ctl.CreateNewMessage(12);
  QStringList expected;
  for (int i = 1; i <= 3; ++i) {
    const QString text = QStringLiteral("testo %1\nsu due righe <&> ]]> \u00e0\u00e8").arg(i);
    ASSERT_TRUE(msg->AddStringAttachment(QStringLiteral("t%1").arg(i), text));
    // Line breaks come back as CR LF, as every string store gives them.
    expected << QStringLiteral("t%1 TEXT/PLAIN %2 %3")
                    .arg(i)
                    .arg(text.size() * 2 + 32)
                    .arg(Hex(QString(text).replace("\n", "\r\n").toUtf8()));
  }
  for (int i = 1; i <= 3; ++i) {
    TRichEdit edit;
    TRichTextStyle s;
    s.Size = 10 + i;
    s.Italic = i == 2;
    const QByteArray stream =
        edit.MakeFromRuns({TRichTextStyle{}, s}, {{QStringLiteral("Paragrafo %1 ").arg(i), 0, true},
                                                  {QStringLiteral("in corsivo"), 1}});
    ASSERT_TRUE(msg->AddRichViewAttachment(QStringLiteral("r%1").arg(i), edit));
    expected << QStringLiteral("r%1 RVF %2 %3").arg(i).arg(stream.size()).arg(Hex(stream));
  }
  for (int i = 1; i <= 3; ++i) {
    const QImage image = Picture(i);
    ASSERT_TRUE(msg->AddPictureAttachment(QStringLiteral("p%1").arg(i), image));
    expected << QStringLiteral("p%1 PICTURE/PNGIMAGE %2 %3")
                    .arg(i)
                    .arg(msg->GetAttachment(QStringLiteral("p%1").arg(i))->Size())
                    .arg(PixelDigest(image));
  }
  std::vector<std::pair<QString, uint32_t>> blocks;
  for (int i = 0; i < msg->AttachmentCount(); ++i)
    blocks.emplace_back(msg->GetAttachment(i)->GUID(), msg->GetAttachment(i)->Size());
  const QString guid = msg->GUIDString();

  ASSERT_TRUE(Ctl.MessageTo(QStringLiteral("app"), msg));
  ASSERT_TRUE(App.WaitLine("message ctl 12 9"));
  ASSERT_TRUE(nwtest::WaitFor(
      [&] { return App.Lines().filter(QRegularExpression("^attachment ")).size() == 9; }));
  QStringList got = App.Lines().filter(QRegularExpression("^attachment "));
  for (QString& line : got)
    line.remove(0, int(qstrlen("attachment ")));
  EXPECT_EQ(got, expected);
  // The acknowledgement frees the message; nobody holds its blocks any more.
  ASSERT_TRUE(nwtest::WaitFor([&] { return !Ctl.IsStored(guid); }));
  for (const auto& [g, size] : blocks)
    EXPECT_FALSE(BlockExists(g, size)) << g.toStdString();
}

TEST_F(SuiteProcessTest, AMessageWhoseReceiverDiedIsDroppedAfterItsLifetimeWithItsBlocks) {
  StartApp({"--die-on-message"});
  Ctl.MessageLifetimeMs = 1500;
  ASSERT_TRUE(Ctl.Start());
  TSuiteMessage* msg = Ctl.CreateNewMessage(0);
  ASSERT_TRUE(msg->AddStringAttachment(QStringLiteral("t"), QStringLiteral("perso")));
  ASSERT_TRUE(msg->AddPictureAttachment(QStringLiteral("p"), Picture(1)));
  const QString guid = msg->GUIDString();
  const QString block = msg->GetAttachment(1)->GUID();
  const uint32_t size = msg->GetAttachment(1)->Size();
  ASSERT_TRUE(Ctl.MessageTo(QStringLiteral("app"), msg));
  ASSERT_TRUE(App.WaitForExit());
  EXPECT_EQ(App.ExitCode(), 9);
  EXPECT_TRUE(Ctl.IsStored(guid)); // nobody acknowledged it
  EXPECT_TRUE(BlockExists(block, size));
  ASSERT_TRUE(nwtest::WaitFor([&] { return !Ctl.IsStored(guid); }, 10000));
  EXPECT_FALSE(BlockExists(block, size));
  EXPECT_TRUE(Log.filter(QStringLiteral("never acknowledged")).size() == 1)
      << Log.join('\n').toStdString();
}

TEST_F(SuiteProcessTest, SignalsTravelBothWays) {
  StartApp({"--echo"});
  ASSERT_TRUE(Ctl.Start());
  ASSERT_TRUE(Ctl.SignalTo(QStringLiteral("app"), 100, 7));
  ASSERT_TRUE(App.WaitLine("signal ctl 100 7"));
  // The helper answers 101 with the same tag; and it signals on its own.
  EXPECT_TRUE(SignalSeen("app 101 7"));
  App.WriteLine("signal ctl 555 4294967295");
  EXPECT_TRUE(SignalSeen("app 555 4294967295"));
  // The controller's wake-up: the helper wakes, says it is ready, and knows the acknowledgement.
  ASSERT_TRUE(Ctl.SignalTo(QStringLiteral("app"), SuiteSignal_WakeUp, 0));
  EXPECT_TRUE(App.WaitLine("wakeup"));
  EXPECT_TRUE(SignalSeen("app 4 0"));
  EXPECT_TRUE(App.WaitLine("ready"));
}

TEST_F(SuiteProcessTest, AnApplicationThatRefusesToShutDownTellsTheController) {
  StartApp({"--cancel-shutdown"});
  ASSERT_TRUE(Ctl.Start());
  ASSERT_TRUE(Ctl.SignalTo(QStringLiteral("app"), SuiteSignal_Shutdown, 0));
  EXPECT_TRUE(App.WaitLine("shutdown"));
  EXPECT_TRUE(SignalSeen("app 6 0"));
  EXPECT_TRUE(IsInstanceRunning(AppGUID));
}

TEST_F(SuiteProcessTest, AStoppedApplicationIsStartedBySignalOrOnRequest) {
  ASSERT_TRUE(Ctl.Start());
  EXPECT_FALSE(Ctl.IsRunning(QStringLiteral("app")));
  // On request: its program runs and joins the suite.
  ASSERT_TRUE(Ctl.StartComponent(QStringLiteral("app"), 20000));
  EXPECT_TRUE(Ctl.IsRunning(QStringLiteral("app")));
  ASSERT_TRUE(Ctl.SignalTo(QStringLiteral("app"), SuiteSignal_Shutdown, 0))
      << Log.join('\n').toStdString();
  ASSERT_TRUE(nwtest::WaitFor([&] { return !Ctl.IsRunning(QStringLiteral("app")); }));
  // A signal to it starts it again, and reaches it.
  ASSERT_TRUE(Ctl.SignalTo(QStringLiteral("app"), 200, 1));
  // The signal waits in the program's ring while it starts: on a busy machine it may not have
  // taken its place in the suite yet when the post returns.
  EXPECT_TRUE(nwtest::WaitFor([&] { return Ctl.IsRunning(QStringLiteral("app")); }))
      << Log.join('\n').toStdString() << nwtest::ReadAll(Dir.File("app.out")).toStdString();
  EXPECT_TRUE(nwtest::WaitFor(
      [&] { return nwtest::ReadAll(Dir.File("app.out")).contains("signal ctl 200 1"); }));
}

TEST_F(SuiteProcessTest, AnApplicationWhoseControllerDoesNotRunStartsItAndEnds) {
  // A controller "boss" listed first, with a program: the helper that records its arguments.
  const QString bossGUID = Fresh();
  WriteScript("boss", "--as boss --argsfile '" + Dir.File("boss.args") + "'");
  WriteConfig(QStringLiteral("<component><name>boss</name><guid>%1</guid><exe>%2</exe></component>")
                  .arg(bossGUID, Dir.File("boss.sh")));
  ASSERT_TRUE(App.Start(HelperPath, {"--config", Config(), "--as", "app"}));
  EXPECT_TRUE(App.WaitLine("ending"));
  ASSERT_TRUE(App.WaitForExit());
  EXPECT_EQ(App.ExitCode(), 0);
  // The controller was started with the application's ID, and now runs the suite.
  ASSERT_TRUE(nwtest::WaitFor([&] { return IsInstanceRunning(bossGUID); }));
  EXPECT_EQ(nwtest::ReadAll(Dir.File("boss.args")).trimmed(), QByteArray("app"));
  // The application started now finds its controller and tells it it is ready.
  TChildProcess second;
  ASSERT_TRUE(second.Start(HelperPath, {"--config", Config(), "--as", "app"}));
  EXPECT_TRUE(second.WaitLine("started app controller=boss running=1"));
  EXPECT_TRUE(second.WaitLine("ready"));
  EXPECT_TRUE(nwtest::WaitFor(
      [&] { return nwtest::ReadAll(Dir.File("boss.out")).contains("signal app 4 0"); }));
}

TEST_F(SuiteProcessTest, DamagedMessagesAndGarbageBlocksFailAloneAndTheApplicationGoesOn) {
  StartApp();
  ASSERT_TRUE(Ctl.Start());
  TCSP_Client* client = Ctl.SuiteList().GetSuiteComponent(QStringLiteral("app"))->Client;
  const QString shortBlock = Fresh();
  TSharedMemory shortOne(shortBlock, 16);
  const QString garbage = Fresh();
  TSharedMemory garbageOne(garbage, 64);
  std::memset(garbageOne.GetMemPtr(), 0xEE, 64); // a text count far beyond the block
  const auto message = [&](const QString& Attachment) {
    return QStringLiteral("<ExtendedMessage><GUID>%1</GUID><SenderName>ctl</SenderName>"
                          "<Attachments>%2</Attachments></ExtendedMessage>")
        .arg(Fresh(), Attachment);
  };
  const auto attachment = [](const QString& Guid, int Size, const char* Format) {
    return QStringLiteral("<Attachment><Name>a</Name><Format>%1</Format><GUID>%2</GUID>"
                          "<Size>%3</Size></Attachment>")
        .arg(QLatin1String(Format), Guid)
        .arg(Size);
  };
  const struct {
    const char* Name;
    QString Text;
    const char* Says;
  } cases[] = {
      {"damaged XML", QStringLiteral("<ExtendedMessage><GUID>{"), "cannot be read"},
      {"a missing block", message(attachment(Fresh(), 100, "RVF")), "is missing"},
      {"a short block", message(attachment(shortBlock, 17, "RVF")), "is shorter"},
      {"a garbage text block", message(attachment(garbage, 64, "TEXT/PLAIN")), "does not fit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(client->MessageToServer(SuiteSignal_Message, 0, c.Text));
    const QString line = App.ReadLine();
    // The signal line comes first, then the refusal.
    EXPECT_EQ(line, QStringLiteral("signal - 1 0"));
    const QString refused = App.ReadLine();
    EXPECT_TRUE(refused.startsWith("log ERROR: a message was refused") &&
                refused.contains(QLatin1String(c.Says)))
        << refused.toStdString();
  }
  // A good message still arrives.
  TSuiteMessage* msg = Ctl.CreateNewMessage(1);
  ASSERT_TRUE(msg->AddStringAttachment(QStringLiteral("t"), QStringLiteral("ok")));
  ASSERT_TRUE(Ctl.MessageTo(QStringLiteral("app"), msg));
  EXPECT_TRUE(App.WaitLine("message ctl 1 1"));

  // A picture sent as a program written elsewhere does it from docs/suite.md: its own block with
  // the PNG file from offset 0, the XML written by hand (texts split into CDATA and escapes).
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    Picture(2).save(&buffer, "PNG");
  }
  const QString pictureGUID = Fresh();
  TSharedMemory pictureBlock(pictureGUID, uint32_t(png.size()));
  ASSERT_TRUE(pictureBlock.Initialized());
  std::memcpy(pictureBlock.GetMemPtr(), png.constData(), size_t(png.size()));
  const QString xml =
      QStringLiteral(
          "<?xml version=\"1.0\"?>\n<ExtendedMessage>\n <ProtocolVersion>1</ProtocolVersion>"
          "<GUID>%1</GUID><SenderName><![CDATA[ctl]]></SenderName>"
          "<MessageType>5</MessageType><Attachments><Attachment>"
          "<Name>gatto &amp; topo</Name><Format>PICTURE/PNGIMAGE</Format>"
          "<GUID>%2</GUID><Size>%3</Size></Attachment></Attachments></ExtendedMessage>")
          .arg(Fresh().toLower(), pictureGUID)
          .arg(png.size());
  ASSERT_TRUE(client->MessageToServer(SuiteSignal_Message, 0, xml));
  EXPECT_TRUE(App.WaitLine("message ctl 5 1"));
  EXPECT_TRUE(App.WaitLine(QStringLiteral("attachment gatto & topo PICTURE/PNGIMAGE %1 %2")
                               .arg(png.size())
                               .arg(PixelDigest(Picture(2)))));
}

TEST_F(SuiteProcessTest, TheToolDrivesAnApplication) {
  QString out;
  EXPECT_EQ(Tool({"running", "app"}, &out), 1);
  EXPECT_EQ(out, QStringLiteral("app does not run"));
  EXPECT_EQ(Tool({"running", "nobody"}), 2);
  EXPECT_EQ(Tool({"list"}, &out), 0);
  EXPECT_TRUE(out.startsWith("ctl\tstopped\t" + CtlGUID + "\t-\tcontroller\napp\tstopped\t" +
                             AppGUID + "\t" + Dir.File("app.sh")))
      << out.toStdString();

  EXPECT_EQ(Tool({"start", "app"}, &out), 0);
  EXPECT_EQ(out, QStringLiteral("app runs"));
  EXPECT_EQ(Tool({"running", "app"}), 0);
  EXPECT_EQ(Tool({"signal", "app", "300", "9"}, &out), 0);
  EXPECT_EQ(out, QStringLiteral("signal 300 9 taken by app"));
  EXPECT_EQ(Tool({"signal", "app", "1", "0"}), 2); // messages go with send

  // A picture, a rich text in the stream format and a text, in one message.
  const QString png = Dir.File("p.png");
  Picture(3).save(png);
  TRichEdit edit;
  const QString rvf = Dir.Write("r.rvf", edit.MakeFromPlainText("Ciao", {}, raLeft));
  EXPECT_EQ(Tool({"send", "app", "--picture", png, "--rtf", rvf, "--text", "ciao"}, &out), 0);
  EXPECT_TRUE(out.endsWith("with 3 attachments taken by app")) << out.toStdString();
  const QByteArray said = nwtest::ReadAll(Dir.File("app.out"));
  EXPECT_TRUE(said.contains("message suite-tool 0 3"));
  EXPECT_TRUE(said.contains("attachment p.png PICTURE/PNGIMAGE"));
  EXPECT_TRUE(said.contains("attachment r.rvf RVF"));
  EXPECT_TRUE(
      said.contains("attachment Text1 TEXT/PLAIN 40 " + Hex(QByteArray("ciao")).toLatin1()));
  EXPECT_EQ(Tool({"send", "app", "--rtf", png}), 1);     // not a rich text
  EXPECT_EQ(Tool({"send", "app", "--picture", rvf}), 1); // not a picture

  EXPECT_EQ(Tool({"wake", "app"}, &out), 0);
  EXPECT_EQ(out, QStringLiteral("app is awake"));
  EXPECT_EQ(Tool({"shutdown", "app"}, &out), 0);
  EXPECT_EQ(out, QStringLiteral("app has shut down"));
  EXPECT_FALSE(IsInstanceRunning(AppGUID));
  EXPECT_EQ(Tool({"shutdown", "app"}, &out), 0);
  EXPECT_EQ(out, QStringLiteral("app does not run"));
  // An answer can reach the tool only under a name of the suite.
  EXPECT_EQ(Tool({"--as", "stranger", "wake", "app"}), 1);
}

TEST_F(SuiteProcessTest, TheToolReportsARefusedShutdown) {
  StartApp({"--cancel-shutdown"});
  QString out;
  EXPECT_EQ(Tool({"shutdown", "app"}, &out), 1);
  EXPECT_TRUE(App.WaitLine("shutdown"));
  EXPECT_TRUE(IsInstanceRunning(AppGUID));
}
