#include "AppServices.h"

#include "AppCommon.h"
#include "AppImageLibrary.h"
#include "MapFile.h"
#include "MapPaint.h"
#include "MsgUnit.h"
#include "TSituation.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

namespace {

TDocumentServices& Services() {
  static TDocumentServices services;
  return services;
}

} // namespace

void InstallDocumentServices(QWidget* Window) {
  TDocumentServices& s = Services();
  // Read when a map asks, so that a map made after the login gets the user who logged in.
  s.UserName = [] { return UserName; };
  s.ImageLibrary = ProgramImageLibrary();
  QPointer<QWidget> parent(Window);
  s.MapFileError = [parent](const TMapFileStatus& Status) {
    if (Status.Error == TMapFileStatus::feCannotOpen ||
        Status.Error == TMapFileStatus::feNotAMapFile)
      ShowLocalizedMessage(miError, mbOk, 2, 4, QString(), parent.data());
    else
      ShowLocalizedMessage(miError, mbOk, 2, 1, QString(), parent.data());
  };
  s.PictureError = [parent](int, int) {
    ShowLocalizedMessage(miExclamation, mbOk, 3, 6, QString(), parent.data());
  };
  s.ClipboardContent = []() -> const QMimeData* {
    return QGuiApplication::clipboard()->mimeData();
  };
  // One buffer for every map, so that content copied in one tab pastes into another.
  if (!s.CopyBuffer)
    s.CopyBuffer = std::make_shared<TSituation>(nullptr);
  static bool connected = false;
  if (!connected) {
    connected = true;
    QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp,
                     [] { ForgetTitleFontMeasures(); });
  }
}

void InstallImageLibrary() {
  Services().ImageLibrary = ProgramImageLibrary();
}

const TDocumentServices& ProgramServices() {
  return Services();
}
