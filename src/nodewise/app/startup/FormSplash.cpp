#include "FormSplash.h"

#include "AppIcons.h"
#include "TProgramContext.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>

using namespace Qt::StringLiterals;

TFormSplash::TFormSplash(TProgramContext& Context, QWidget* Parent, int ShowTimeMs)
    : QDialog(Parent, Qt::SplashScreen | Qt::FramelessWindowHint), FContext(Context) {
  setObjectName(QStringLiteral("TFormSplash"));
  setFixedSize(Width, Height);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 12, 8);
  auto* icon = new QLabel(this);
  icon->setPixmap(ApplicationIcon().pixmap(QSize(48, 48)));
  PanelMsg = new QLabel(this);
  PanelMsg->setObjectName(QStringLiteral("PanelMsg"));
  PanelMsg->setWordWrap(true);
  PanelMsg->setText(FContext.Loc.GetString(u"Splash"_s, u"1"_s));
  row->addWidget(icon);
  row->addWidget(PanelMsg, 1);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  Done = false;
  StartTimer = new QTimer(this);
  StartTimer->setSingleShot(true);
  StartTimer->setInterval(10);
  connect(StartTimer, &QTimer::timeout, this, &TFormSplash::StartTimerTimer);
  SplashTimer = new QTimer(this);
  SplashTimer->setSingleShot(true);
  SplashTimer->setInterval(ShowTimeMs < 0 ? ShowTime : ShowTimeMs);
  connect(SplashTimer, &QTimer::timeout, this, &TFormSplash::SplashTimerTimer);
  StartTimer->start();
  SplashTimer->start();
}

void TFormSplash::Run() {
  // Not exec(): the timers may already fire while the window is being shown, before a dialog's
  // own loop runs, and a dialog that closes then leaves exec() waiting for ever.
  QEventLoop loop;
  connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
  setModal(true);
  show();
  if (!FClosed)
    loop.exec(QEventLoop::DialogExec);
}

void TFormSplash::StartTimerTimer() {
  FContext.Images.LoadSharedKeyList(FContext.LocaleLang);
  Done = true;
  if (FTimeUp)
    Close();
}

void TFormSplash::SplashTimerTimer() {
  // The window closes once its time is up and the loading is done, whichever comes last. No
  // event loop is spun here: a timer's handler that waits for another timer waits for ever.
  FTimeUp = true;
  if (Done)
    Close();
}

void TFormSplash::Close() {
  FClosed = true;
  accept();
}
