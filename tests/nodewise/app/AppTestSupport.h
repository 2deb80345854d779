#pragma once

// What the window tests share: a private user with folders, the texts of the program, maps
// written as fixtures, and a driver that answers the modal dialogs the window opens.

#include "MapTypes.h"
#include "TProgramContext.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

class TFormMaps;
class TMap;
class TMapObj;
class QAbstractButton;

namespace apptest {

// A program context of its own for the test: the texts of the build and a user "Tester" with
// its folders under a private Documents folder.
class TUserFixture {
public:
  TUserFixture();
  ~TUserFixture();
  TProgramContext& Context() const { return *FContext; }
  QString Documents() const { return FHome.path() + QStringLiteral("/Documents"); }
  QString File(const QString& Name) const { return FHome.filePath(Name); }
  QString Path() const { return FHome.path(); }

private:
  QTemporaryDir FHome;
  std::unique_ptr<TProgramContext> FContext;
};

// The locale.db of the build.
QString LocaleDbPath();

// A map file with one titled node per title, side by side, each joined to the next; returns
// the path.
QString WriteMapFile(const QString& Path, const QStringList& Titles);

// Writes a file that starts as a map file but is damaged after its header.
QString WriteDamagedMapFile(const QString& Path);

// Runs handlers on the modal dialogs that open, in order: each handler gets the next modal
// window that appears. Everything is answered from the event loop.
class TModalDriver {
public:
  TModalDriver();
  ~TModalDriver();
  void Expect(std::function<void(QWidget* Dialog)> Handler);
  // Answers the next message box with the button of this name (btnOk, btnYes, btnNo,
  // btnCancel), remembering its title.
  void Answer(const char* ButtonName);
  int Pending() const { return int(FHandlers.size()); }
  // Titles of the dialogs handled, in order.
  QStringList Titles;

private:
  void Poll();
  std::deque<std::function<void(QWidget*)>> FHandlers;
  QPointer<QWidget> FLast;
  std::unique_ptr<QObject> FTimer;
};

// Clicks (with the mouse) the button of that name inside Parent; false when there is none.
bool ClickButton(QWidget* Parent, const QString& Name);

// The title "Title"/ID in the program's language.
QString TitleText(const TUserFixture& User, int ID);

// Processes events until Done or the time is up; returns Done().
bool WaitFor(const std::function<bool()>& Done, int TimeoutMs = 10000);

// A shown main window that has run its second stage; closed without questions when it goes.
class TWindow {
public:
  explicit TWindow(TUserFixture& User, const QStringList& Params = {});
  ~TWindow();
  TFormMaps* operator->() const { return FForm.get(); }
  TFormMaps& operator*() const { return *FForm; }
  TFormMaps* get() const { return FForm.get(); }

private:
  std::unique_ptr<TFormMaps> FForm;
};

// A key pressed in the window as the user does: the window is the active one (a dialog that
// just closed may have left no window active, and shortcuts go to the active window only).
void PressKey(TFormMaps& Window, Qt::Key Key, Qt::KeyboardModifiers Modifiers = {});

// The first node of the map with this title, or null.
TMapObj* NodeByTitle(const TMap& Map, const char* Title);
// Centre of a node on the canvas, in canvas pixels (as last painted).
QPoint NodeOnScreen(const TMap& Map, const TMapObj* Obj);
// Paints the canvas now, so that screen positions are those of the current view.
void PaintNow(TFormMaps& Window);
// The titles of a map's nodes, sorted.
QStringList NodeTitles(const TMap& Map);

} // namespace apptest
