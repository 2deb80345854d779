/*
 * Checks, before any Qt application exists, that the display named by the environment can be
 * reached, by connecting to its local socket. DisplayProblem returns an empty string when a
 * display answers, or when QT_QPA_PLATFORM names a platform other than xcb or wayland. Otherwise
 * it returns a message that names what was tried, followed by a hint.
 */
#include "DisplayCheck.h"

#include <QByteArray>
#include <QRegularExpression>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// True when a local socket answers at Path (a leading '@' names an abstract socket).
bool SocketAnswers(const QByteArray& Path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Room must stay for a terminating zero, since sun_path starts zeroed and memcpy copies only the
  // bytes of Path.
  if (Path.isEmpty() || size_t(Path.size()) >= sizeof(address.sun_path))
    return false;
  std::memcpy(address.sun_path, Path.constData(), size_t(Path.size()));
  socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(Path.size()));
  // An abstract name has its '@' turned into a zero byte, and its length counts only the given
  // bytes. So @/tmp/x gives the header plus 7, the same as the path /tmp/x with its terminator.
  if (Path.startsWith('@'))
    address.sun_path[0] = '\0';
  else
    length += 1; // the terminating zero of a path
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  // Only the connection is tried; nothing is sent.
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
  ::close(fd);
  return connected;
}

// An X display on this machine (":0", ":1.0", "unix:2") answers; a display on another host is
// taken on trust.
bool XDisplayAnswers(const QString& Display) {
  // Matches :1.0 or unix:2, capturing the display number, 1 or 2.
  static const QRegularExpression local(QStringLiteral("^(?:unix)?:(\\d+)(?:\\.\\d+)?$"));
  const QRegularExpressionMatch m = local.match(Display);
  // A value starting with / is probed as a socket path; any other, such as host:0, counts as
  // answering.
  if (!m.hasMatch())
    return !Display.startsWith(QLatin1Char('/')) || SocketAnswers(Display.toLocal8Bit());
  const QByteArray socket = "/tmp/.X11-unix/X" + m.captured(1).toLatin1();
  // The abstract socket is tried first, then the file.
  return SocketAnswers('@' + socket) || SocketAnswers(socket);
}

bool WaylandAnswers(const QString& Display) {
  QByteArray path = Display.toLocal8Bit();
  // A bare name is looked up in the runtime folder: wayland-0 becomes XDG_RUNTIME_DIR/wayland-0.
  if (!path.startsWith('/'))
    path = qgetenv("XDG_RUNTIME_DIR") + '/' + path;
  return SocketAnswers(path);
}

} // namespace

QString DisplayProblem() {
  const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
  const QString x = qEnvironmentVariable("DISPLAY");
  const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
  const bool chosenX = platform.startsWith(QLatin1String("xcb"));
  const bool chosenWayland = platform.startsWith(QLatin1String("wayland"));
  // A platform such as offscreen needs no display, so nothing is checked.
  if (!platform.isEmpty() && !chosenX && !chosenWayland)
    return {};
  const QString hint = QStringLiteral("Start it from a desktop session, or under a virtual "
                                      "display: xvfb-run -a nodewise");
  if (x.isEmpty() && wayland.isEmpty())
    return QStringLiteral("nodewise: no display (neither DISPLAY nor WAYLAND_DISPLAY is set). ") +
           hint;
  // With no platform chosen, X is tried first and then Wayland; a chosen platform tries only its
  // own display.
  if (!chosenWayland && !x.isEmpty() && XDisplayAnswers(x))
    return {};
  if (!chosenX && !wayland.isEmpty() && WaylandAnswers(wayland))
    return {};
  QStringList tried;
  if (!x.isEmpty() && !chosenWayland)
    tried << QStringLiteral("the X display %1").arg(x);
  if (!wayland.isEmpty() && !chosenX)
    tried << QStringLiteral("the Wayland display %1").arg(wayland);
  if (tried.isEmpty())
    return QStringLiteral("nodewise: QT_QPA_PLATFORM=%1 asks for a display that is not set. ")
               .arg(platform) +
           hint;
  return QStringLiteral("nodewise: nothing answers on %1 (the desktop session may have ended). ")
             .arg(tried.join(QStringLiteral(" or "))) +
         hint;
}
