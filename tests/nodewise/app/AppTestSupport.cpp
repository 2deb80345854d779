/*
 * Builds the fixtures the window tests share. TUserFixture opens the build's locale database and
 * logs the user "Tester" in under a temporary home, and WriteMapFile and WriteDamagedMapFile
 * produce map files for the tests to open. TModalDriver checks every 20 ms for a new modal widget
 * and hands it, from the event loop, to the oldest queued handler. TWindow shows a TFormMaps and
 * waits for its OnStarted callback, and the remaining helpers press keys, repaint the canvas and
 * find nodes on the shown map.
 */
#include "AppTestSupport.h"

#include "FormMaps.h"
#include "MapCanvas.h"
#include "RichTextBridge.h"
#include "TArrow.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TProgramContext.h"
#include "TRichEdit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace apptest {

QString LocaleDbPath() {
  return QStringLiteral(NW_LOCALE_DB);
}

// FHome is declared before FContext, so the temporary folder exists before the context is built
// and is removed only after it. DocumentsDir is set before LogIn is called.
TUserFixture::TUserFixture() : FContext(std::make_unique<TProgramContext>(LocaleDbPath())) {
  EXPECT_TRUE(FContext->LocaleOpen()) << "locale.db of the build: " << LocaleDbPath().toStdString();
  EXPECT_TRUE(FHome.isValid());
  FContext->User.DocumentsDir = Documents();
  EXPECT_TRUE(FContext->LogIn(QStringLiteral("Tester")));
}

TUserFixture::~TUserFixture() = default;

QString WriteMapFile(const QString& Path, const QStringList& Titles) {
  TRichEdit re;
  TMap map(true, &re);
  TMapObj* previous = nullptr;
  int x = 0;
  for (const QString& title : Titles) {
    // Each node is placed 20000 further along x than the previous one, and from the second node on
    // an arrow joins it to its predecessor.
    map.SetPointer(x, 0);
    x += 20000;
    TMapObj* obj = map.AddNewObject();
    TTextParams p;
    p.Size = 14;
    obj->SetText(title, MakeRichText(&re, title, p), true, QByteArray(), false,
                 QStringLiteral("it-IT"));
    if (previous)
      map.AddNewArrow(previous, obj);
    previous = obj;
  }
  map.ResetSelection();
  EXPECT_TRUE(map.SaveToFile(Path, false)) << Path.toStdString();
  return Path;
}

QString WriteDamagedMapFile(const QString& Path) {
  QFile f(Path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  // The magic and a version this program reads, then a node count far beyond the file.
  f.write(QByteArray("NWM\x1A", 4));
  f.write(QByteArray(1, char(14)));
  f.write(QByteArray(64, char(0x7F)));
  return Path;
}

TModalDriver::TModalDriver() {
  // The timer has no parent and is owned by FTimer, so it stops when the driver is destroyed and
  // Poll never runs on a destroyed driver.
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [this] { Poll(); });
  timer->start();
  FTimer.reset(timer);
}

TModalDriver::~TModalDriver() = default;

void TModalDriver::Expect(std::function<void(QWidget*)> Handler) {
  FHandlers.push_back(std::move(Handler));
}

void TModalDriver::Answer(const char* ButtonName) {
  const QString name = QLatin1String(ButtonName);
  Expect([name](QWidget* dialog) { EXPECT_TRUE(ClickButton(dialog, name)) << name.toStdString(); });
}

void TModalDriver::Poll() {
  QWidget* modal = QApplication::activeModalWidget();
  // FLast keeps one dialog from being handed to two handlers on successive ticks. When no handler
  // is queued, a dialog is left alone.
  if (!modal || modal == FLast || !modal->isVisible() || FHandlers.empty())
    return;
  FLast = modal;
  Titles << modal->windowTitle();
  auto handler = std::move(FHandlers.front());
  FHandlers.pop_front();
  // Run from the event loop, not from this timer: a handler that opens another modal window
  // must leave the polling free to answer it.
  QPointer<QWidget> target(modal);
  QTimer::singleShot(0, [handler = std::move(handler), target] {
    // Skips the handler when the dialog closed before the queued call ran.
    if (target)
      handler(target);
  });
}

bool ClickButton(QWidget* Parent, const QString& Name) {
  auto* button = Parent->findChild<QAbstractButton*>(Name);
  if (!button)
    return false;
  QTest::mouseClick(button, Qt::LeftButton);
  return true;
}

QString TitleText(const TUserFixture& User, int ID) {
  return User.Context().Loc.GetString(u"Title"_s, QString::number(ID)); // locale: dynamic key
}

bool WaitFor(const std::function<bool()>& Done, int TimeoutMs) {
  QElapsedTimer clock;
  clock.start();
  // Done is tested before the clock, so a condition that is already true returns at once, even
  // with a timeout of zero.
  while (!Done()) {
    if (clock.elapsed() > TimeoutMs)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(5);
  }
  return true;
}

TWindow::TWindow(TUserFixture& User, const QStringList& Params) {
  FForm = std::make_unique<TFormMaps>(User.Context(), Params);
  bool started = false;
  FForm->OnStarted = [&started] { started = true; };
  FForm->show();
  EXPECT_TRUE(WaitFor([&] { return started; }));
  // started is a local of this constructor, so the callback must be cleared before started goes
  // out of scope.
  FForm->OnStarted = nullptr;
  PaintNow(*FForm);
}

TWindow::~TWindow() {
  FForm->CloseWithoutAsking();
  FForm.reset();
}

void PressKey(TFormMaps& Window, Qt::Key Key, Qt::KeyboardModifiers Modifiers) {
  QApplication::setActiveWindow(&Window);
  QWidget* target = QApplication::focusWidget();
  // When no widget of this window has focus, the key goes to the canvas.
  if (!target || target->window() != &Window)
    target = Window.Canvas();
  QTest::keyClick(target, Key, Modifiers);
}

void PaintNow(TFormMaps& Window) {
  Window.Canvas()->repaint();
  QCoreApplication::processEvents();
}

TMapObj* NodeByTitle(const TMap& Map, const char* Title) {
  for (const auto& o : Map.Situation->Objects)
    if (o->Title == QLatin1String(Title))
      return o.get();
  return nullptr;
}

QPoint NodeOnScreen(const TMap& Map, const TMapObj* Obj) {
  const QPoint c = Obj->GetCenter();
  return QPoint(Map.GetScreenX(c.x()), Map.GetScreenY(c.y()));
}

QStringList NodeTitles(const TMap& Map) {
  QStringList titles;
  for (const auto& obj : Map.Situation->Objects)
    titles << obj->Title;
  // Sorting lets tests compare titles without depending on the order of Situation->Objects.
  titles.sort();
  return titles;
}

} // namespace apptest
