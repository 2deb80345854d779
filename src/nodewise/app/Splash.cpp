/*
 * Shows a frameless splash centred on the primary screen while the shared key list loads. A 10 ms
 * single-shot timer runs LoadSharedKeyList and then sets Done. A second timer of ShowTime accepts
 * the dialog once Done is set, so the splash stays for at least ShowTime and until loading has
 * finished.
 */
#include "Splash.h"

#include "AppIcons.h"
#include "AppImageLibrary.h"
#include "AppLocale.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>

TFormSplash::TFormSplash(QWidget* Parent)
    : QDialog(Parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("TFormSplash"));
  setFixedSize(Width, Height);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 12, 8);
  auto* icon = new QLabel(this);
  icon->setPixmap(ApplicationIcon().pixmap(QSize(48, 48)));
  PanelMsg = new QLabel(this);
  PanelMsg->setObjectName(QStringLiteral("PanelMsg"));
  PanelMsg->setWordWrap(true);
  PanelMsg->setText(Loc.GetString(u"Splash"_s, u"1"_s));
  row->addWidget(icon);
  row->addWidget(PanelMsg, 1);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  // Done must be false before either timer can fire, since SplashTimerTimer waits on it.
  Done = false;
  StartTimer = new QTimer(this);
  StartTimer->setSingleShot(true);
  StartTimer->setInterval(10);
  connect(StartTimer, &QTimer::timeout, this, &TFormSplash::StartTimerTimer);
  SplashTimer = new QTimer(this);
  SplashTimer->setSingleShot(true);
  SplashTimer->setInterval(ShowTime);
  connect(SplashTimer, &QTimer::timeout, this, &TFormSplash::SplashTimerTimer);
  StartTimer->start();
  SplashTimer->start();
}

void TFormSplash::StartTimerTimer() {
  LoadSharedKeyList();
  Done = true;
}

void TFormSplash::SplashTimerTimer() {
  // When the show time ends before loading does, events keep being processed here until
  // StartTimerTimer sets Done.
  while (!Done)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  accept();
}
