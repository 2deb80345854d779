/*
 * Drives a headless Chromium over its DevTools pipe. Start makes two pipes, hands their child ends
 * to the browser as descriptors 3 and 4, launches it and checks that it answers. Call is the one
 * channel to the browser: it writes a NUL-terminated JSON command with a fresh id, then reads
 * NUL-separated replies into FBuffer until one carries that id, dropping all others. Open,
 * Evaluate and Screenshot each wrap Call and pick one field out of its result; any failure comes
 * back empty. The destructor asks the browser to close, kills it if it lingers, then closes the
 * parent's pipe ends.
 */
#include "Chromium.h"

#include <QDeadlineTimer>
#include <QJsonDocument>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

TChromium::~TChromium() {
  if (FProcess.state() != QProcess::NotRunning) {
    // Browser.close over the pipe lets the browser end by itself; the 5 s limit bounds this call
    // if the browser no longer reads.
    Call(QStringLiteral("Browser.close"), {}, {}, 5000);
    if (!FProcess.waitForFinished(10000)) {
      FProcess.kill();
      FProcess.waitForFinished(10000);
    }
  }
  if (FWrite >= 0)
    ::close(FWrite);
  if (FRead >= 0)
    ::close(FRead);
}

bool TChromium::Start(QString& Error) {
  int toBrowser[2], fromBrowser[2];
  // toBrowser carries commands and fromBrowser carries replies.
  if (::pipe(toBrowser) != 0 || ::pipe(fromBrowser) != 0) {
    Error = QStringLiteral("no pipes");
    return false;
  }
  // The parent keeps the write end toward the browser and the read end from it. Both are then
  // marked close-on-exec, so the browser does not inherit its own input's write end and can still
  // see end of file when FWrite closes.
  FWrite = toBrowser[1];
  FRead = fromBrowser[0];
  ::fcntl(FWrite, F_SETFD, FD_CLOEXEC);
  ::fcntl(FRead, F_SETFD, FD_CLOEXEC);
  // These two ends stay open in the parent only until the start has been tried. After they are
  // closed, the browser is their only holder, so a dead browser shows up in Call as a failed write
  // or end of file.
  const int childRead = toBrowser[0], childWrite = fromBrowser[1];
  // The modifier runs in the child between fork and exec; with --remote-debugging-pipe the browser
  // reads commands on descriptor 3 and writes replies on 4.
  FProcess.setChildProcessModifier([childRead, childWrite] {
    // Out of the way of 3 and 4 first, in case either end already sits there.
    const int r = ::fcntl(childRead, F_DUPFD, 10);
    // Example: if childWrite were 3, dup2(r, 3) would replace it before it reached 4; the copies
    // at 10 or above keep both sources intact.
    const int w = ::fcntl(childWrite, F_DUPFD, 10);
    ::dup2(r, 3);
    ::dup2(w, 4);
  });
  // The browser's own output is thrown away, not gathered by QProcess.
  FProcess.setStandardOutputFile(QProcess::nullDevice());
  FProcess.setStandardErrorFile(QProcess::nullDevice());
  FProcess.start(
      QStringLiteral("chromium"),
      {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
       QStringLiteral("--disable-gpu"), QStringLiteral("--remote-debugging-pipe"),
       QStringLiteral("--autoplay-policy=no-user-gesture-required"), QStringLiteral("--mute-audio"),
       QStringLiteral("--no-first-run"), QStringLiteral("--window-size=1280,800"),
       QStringLiteral("--user-data-dir=") + FProfile.path(), QStringLiteral("about:blank")});
  const bool started = FProcess.waitForStarted(30000);
  ::close(childRead);
  ::close(childWrite);
  if (!started) {
    Error = QStringLiteral("chromium cannot be started: ") + FProcess.errorString();
    return false;
  }
  // An empty result means no reply within 30 s or a broken pipe, so the launch counts as failed.
  if (Call(QStringLiteral("Browser.getVersion"), {}, {}, 30000).isEmpty()) {
    Error = QStringLiteral("chromium does not answer on its DevTools pipe");
    return false;
  }
  return true;
}

QJsonObject TChromium::Call(const QString& Method, const QJsonObject& Params,
                            const QString& Session, int TimeoutMs) {
  // Ids only grow, so a reply carrying this id answers this call and no earlier one.
  const int id = FNextId++;
  QJsonObject message{{QStringLiteral("id"), id},
                      {QStringLiteral("method"), Method},
                      {QStringLiteral("params"), Params}};
  if (!Session.isEmpty())
    message.insert(QStringLiteral("sessionId"), Session);
  QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact);
  // The pipe protocol separates messages by a NUL byte, and replies are split on it below.
  bytes.append('\0');
  // write may take only part of the bytes, so this loops until all are sent; a result of zero or
  // less means the browser is gone, and the call gives an empty object.
  for (qsizetype done = 0; done < bytes.size();) {
    const ssize_t n = ::write(FWrite, bytes.constData() + done, size_t(bytes.size() - done));
    if (n <= 0)
      return {};
    done += n;
  }
  QDeadlineTimer deadline(TimeoutMs);
  for (;;) {
    // Replies already buffered are handled first. Events and late answers to earlier timed-out
    // calls carry other ids and are dropped. Example: with "{id 3}\0{id 4}\0" buffered and id 4
    // wanted, the first is removed and the second returned.
    for (qsizetype end; (end = FBuffer.indexOf('\0')) >= 0;) {
      const QJsonObject reply = QJsonDocument::fromJson(FBuffer.left(end)).object();
      FBuffer.remove(0, end + 1);
      if (reply.value(QStringLiteral("id")).toInt() == id)
        return reply.value(QStringLiteral("result")).toObject();
    }
    if (deadline.hasExpired())
      return {};
    pollfd p{FRead, POLLIN, 0};
    // poll waits for at most the time left, but never less than 1 ms. A timeout or an error goes
    // back to the top, where the deadline ends the loop.
    if (::poll(&p, 1, int(std::max<qint64>(1, deadline.remainingTime()))) <= 0)
      continue;
    char chunk[65536];
    const ssize_t n = ::read(FRead, chunk, sizeof chunk);
    // A read of 0 is end of file: the browser closed its end.
    if (n <= 0)
      return {};
    FBuffer.append(chunk, n);
  }
}

QString TChromium::Open(const QString& Url) {
  // Opening takes two calls: createTarget makes the page, then attaching with flatten makes later
  // commands travel on this same pipe, tagged with the returned sessionId.
  const QString target = Call(QStringLiteral("Target.createTarget"), {{QStringLiteral("url"), Url}})
                             .value(QStringLiteral("targetId"))
                             .toString();
  if (target.isEmpty())
    return {};
  return Call(QStringLiteral("Target.attachToTarget"),
              {{QStringLiteral("targetId"), target}, {QStringLiteral("flatten"), true}})
      .value(QStringLiteral("sessionId"))
      .toString();
}

QJsonValue TChromium::Evaluate(const QString& Session, const QString& Expression) {
  // returnByValue asks for the value itself rather than a remote reference. The value sits at
  // result.result.value, and a missing value gives an undefined QJsonValue.
  return Call(QStringLiteral("Runtime.evaluate"),
              {{QStringLiteral("expression"), Expression}, {QStringLiteral("returnByValue"), true}},
              Session)
      .value(QStringLiteral("result"))
      .toObject()
      .value(QStringLiteral("value"));
}

QByteArray TChromium::Screenshot(const QString& Session) {
  // The PNG comes base64-encoded in data; on failure the empty string decodes to an empty array.
  return QByteArray::fromBase64(Call(QStringLiteral("Page.captureScreenshot"),
                                     {{QStringLiteral("format"), QStringLiteral("png")}}, Session)
                                    .value(QStringLiteral("data"))
                                    .toString()
                                    .toLatin1());
}
