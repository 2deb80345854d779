#include "AppServices.h"

#include "AppCommon.h"
#include "DocumentServices.h"
#include "MapClipboard.h"
#include "MapFile.h"
#include "MsgUnit.h"

#include <QPointer>
#include <QWidget>

void InstallDocumentServices(QWidget* Window) {
  SetCurrentUserName(UserName);
  // The image library is not part of the program yet: no built-in picture is found, and nodes
  // keep the names of their pictures for the day it is.
  SetImageLibrary(TImageLibrary{});
  QPointer<QWidget> parent(Window);
  SetMapFileErrorReporter([parent](const TMapFileStatus& Status) {
    if (Status.Error == TMapFileStatus::feCannotOpen ||
        Status.Error == TMapFileStatus::feNotAMapFile)
      ShowLocalizedMessage(miError, mbOk, 2, 4, QString(), parent.data());
    else
      ShowLocalizedMessage(miError, mbOk, 2, 1, QString(), parent.data());
  });
  SetPictureErrorReporter([parent](int, int) {
    ShowLocalizedMessage(miExclamation, mbOk, 3, 6, QString(), parent.data());
  });
}
