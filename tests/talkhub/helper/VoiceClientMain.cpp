// Test helper: a voice client in a process of its own, driven line by line.
//
//   nw_voice_client <server GUID> <server program>
//
// Commands on standard input (texts percent-encoded):
//   connect                      connect (starting the server program when it is not running)
//   send <code> <param> <text>   one message to the server (code in hexadecimal)
//   disconnect                   say goodbye
//   quit                         disconnect and end
//   crash                        end at once, without goodbye
// Lines on standard output:
//   guid <client GUID>           first line
//   connected
//   error <number>
//   msg <code> <param> <text>    every message of the server (code in hexadecimal)
//   disconnected

#include <mod_CSP_Client.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

namespace {

void Say(const QString& Line) {
  std::fputs(Line.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

QString Encode(const QString& Text) {
  return QString::fromLatin1(QUrl::toPercentEncoding(Text));
}

QString Decode(const QString& Text) {
  return QUrl::fromPercentEncoding(Text.toUtf8());
}

} // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments().mid(1);
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: nw_voice_client <server GUID> <server program>\n");
    return 2;
  }
  TCSP_Client client;
  client.SetServerGUID(args[0]);
  client.SetGUID(QString());
  client.ServerFullPath = args[1];
  client.ClientName = QStringLiteral("nw_voice_client");
  client.ClientVersion = QStringLiteral("1.0");
  client.TimeOut = 1000;
  client.OnConnected = [] { Say(QStringLiteral("connected")); };
  client.OnDisconnected = [] { Say(QStringLiteral("disconnected")); };
  client.OnError = [](TCSP_Error e) { Say(QStringLiteral("error %1").arg(int(e))); };
  client.OnReceivedMessage = [](const QString&, uint32_t P1, uint32_t P2, const QString& P3) {
    Say(QStringLiteral("msg %1 %2 %3").arg(QString::number(P1, 16)).arg(P2).arg(Encode(P3)));
  };
  client.Initialize();
  Say(QStringLiteral("guid ") + client.GUID());

  const auto handle = [&](const QString& Line) {
    const QStringList parts = Line.trimmed().split(QLatin1Char(' '));
    const QString& command = parts.first();
    if (command == QLatin1String("connect")) {
      client.Connect();
    } else if (command == QLatin1String("send") && parts.size() >= 3) {
      bool ok = false;
      const uint32_t code = parts[1].toUInt(&ok, 16);
      const QString text = parts.size() > 3 ? Decode(parts[3]) : QString();
      if (!client.MessageToServer(code, parts[2].toUInt(), text))
        Say(QStringLiteral("sendfailed"));
    } else if (command == QLatin1String("disconnect")) {
      client.Disconnect();
    } else if (command == QLatin1String("quit")) {
      client.Disconnect();
      QCoreApplication::exit(0);
    } else if (command == QLatin1String("crash")) {
      ::_exit(9);
    }
  };
  // Read straight from the descriptor: several lines may arrive at once, and a buffered stream
  // would keep the later ones where the notifier never sees them.
  QByteArray buffer;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char chunk[65536];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
      // The test has gone: end as a client that vanished.
      input.setEnabled(false);
      QCoreApplication::exit(0);
      return;
    }
    buffer.append(chunk, n);
    qsizetype end;
    while ((end = buffer.indexOf('\n')) >= 0) {
      const QString line = QString::fromUtf8(buffer.left(end));
      buffer.remove(0, end + 1);
      handle(line);
    }
  });
  return app.exec();
}
