// "suite_test_helper --config FILE --as ID [options] [arguments]": one application of the suite,
// saying on standard output (one fact a line) what reaches it:
//   started ID controller=NAME            after Start
//   signal FROM SIGNAL TAG                every signal (messages and acknowledgements included)
//   message SENDER TYPE COUNT             a message, then one line per attachment:
//   attachment NAME FORMAT SIZE DIGEST    DIGEST: SHA-1 (hex) of the text's UTF-8, of the rich
//                                         text's stream as reloaded, or of the decoded picture's
//                                         32-bit pixels; "unreadable" when it cannot be read
//   log LINE                              the communicator's warnings and errors
//   wakeup | shutdown | ready
// Options: --echo (a signal S >= 100 is answered with S + 1 and the same tag), --cancel-shutdown
// (refuse to shut down; else quit), --die-on-message (end at once, unacknowledged, when a message
// comes), --pidfile FILE, --argsfile FILE (the arguments, one a line), --lifetime MS.
// Standard input: "signal NAME SIGNAL TAG", "quit".
#include "mod_SuiteApp.h"

#include "TRichEdit.h"

#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

void Say(const QString& Line) {
  std::fputs(Line.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

QString Hex(const QByteArray& Bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(Bytes, QCryptographicHash::Sha1).toHex());
}

QString Digest(const TSuiteMessage& Msg, const TCSP_Attachment& A) {
  if (A.Format() == SuiteFormat_Text) {
    QString text;
    return A.StoredString(text) ? Hex(text.toUtf8()) : QStringLiteral("unreadable");
  }
  if (A.Format() == SuiteFormat_RichText) {
    TRichEdit edit;
    return Msg.GetRichViewAttachment(A.Name(), edit) ? Hex(edit.SaveStream())
                                                     : QStringLiteral("unreadable");
  }
  QImage picture;
  if (!Msg.GetPictureAttachment(A.Name(), picture))
    return QStringLiteral("unreadable");
  const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
  return Hex(QByteArray(reinterpret_cast<const char*>(argb.constBits()), argb.sizeInBytes()));
}

} // namespace

int main(int argc, char* argv[]) {
  alarm(180); // no helper outlives three minutes, whatever it waits for
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QStringList args = QCoreApplication::arguments().mid(1);
  TSuiteApp suite;
  bool echo = false, cancel = false, die = false;
  QStringList rest;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    const QString next = args.value(i + 1);
    if (a == QLatin1String("--config"))
      suite.ConfigFile = args.value(++i);
    else if (a == QLatin1String("--as"))
      suite.AppID = args.value(++i);
    else if (a == QLatin1String("--echo"))
      echo = true;
    else if (a == QLatin1String("--cancel-shutdown"))
      cancel = true;
    else if (a == QLatin1String("--die-on-message"))
      die = true;
    else if (a == QLatin1String("--lifetime"))
      suite.MessageLifetimeMs = args.value(++i).toInt();
    else if (a == QLatin1String("--pidfile") || a == QLatin1String("--argsfile")) {
      QFile f(args.value(++i));
      if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(a == QLatin1String("--pidfile")
                    ? QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                    : QByteArray());
      if (a == QLatin1String("--argsfile"))
        suite.setProperty("argsfile", f.fileName());
    } else
      rest << a;
  }
  if (const QString file = suite.property("argsfile").toString(); !file.isEmpty()) {
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
      f.write((rest.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
  }

  suite.OnLog = [](const QString& Line) {
    if (Line.startsWith(QLatin1String("ERROR")) || Line.startsWith(QLatin1String("WARNING")))
      Say(QStringLiteral("log ") + Line);
  };
  suite.OnSignal = [&](const QString& From, uint32_t& Signal, uint32_t& Tag) {
    const QString from = Signal == SuiteSignal_Message ? QStringLiteral("-") : From.trimmed();
    Say(QStringLiteral("signal %1 %2 %3").arg(from).arg(Signal).arg(Tag));
    if (echo && Signal >= 100)
      suite.SignalTo(from, Signal + 1, Tag);
  };
  suite.OnMessage = [&](TSuiteMessage& Msg) {
    if (die) {
      Say(QStringLiteral("dying"));
      ::_exit(9);
    }
    Say(QStringLiteral("message %1 %2 %3")
            .arg(Msg.SenderName())
            .arg(Msg.MessageType())
            .arg(Msg.AttachmentCount()));
    for (int i = 0; i < Msg.AttachmentCount(); ++i) {
      const TCSP_Attachment* a = Msg.GetAttachment(i);
      Say(QStringLiteral("attachment %1 %2 %3 %4")
              .arg(a->Name(), a->Format())
              .arg(a->Size())
              .arg(Digest(Msg, *a)));
    }
  };
  suite.OnWakeUp = [] { Say(QStringLiteral("wakeup")); };
  suite.OnReady = [] { Say(QStringLiteral("ready")); };
  suite.OnShutdown = [&] {
    Say(QStringLiteral("shutdown"));
    if (cancel)
      suite.CancelShutdown();
    else
      QCoreApplication::quit();
  };
  suite.OnEndApplication = [] { Say(QStringLiteral("ending")); };
  const bool started = suite.Start();
  Say(QStringLiteral("started %1 controller=%2 running=%3")
          .arg(suite.AppID, suite.Controller())
          .arg(suite.Server().Running() ? 1 : 0));
  if (!started)
    return 0;

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char buffer[512];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
    if (n <= 0) {
      input.setEnabled(false); // standard input closed: the test no longer talks
      return;
    }
    for (const QString& line : QString::fromUtf8(buffer, int(n)).split(QLatin1Char('\n'))) {
      const QStringList w = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
      if (w.value(0) == QLatin1String("quit"))
        QCoreApplication::quit();
      else if (w.value(0) == QLatin1String("signal") && w.size() == 4)
        Say(QStringLiteral("sent %1").arg(suite.SignalTo(w[1], w[2].toUInt(), w[3].toUInt()) ? 1
                                                                                             : 0));
    }
  });
  return QCoreApplication::exec();
}
