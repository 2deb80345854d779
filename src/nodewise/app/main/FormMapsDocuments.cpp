// The documents of the main window: its tabs kept in step with the map workspace, and the
// questions and messages of new, open, save, close, autosave and recovery, recent files,
// properties and export with attachments. What happens to the maps and files is the
// workspace's (TMapWorkspace.h).

#include "FormMaps.h"

#include "AppSpeech.h"
#include "FormMapProperty.h"
#include "FormOpenMap.h"
#include "FormPrint.h"
#include "MapCanvas.h"
#include "MsgUnit.h"
#include "ProgramFolders.h"
#include "PublishFiles.h"
#include "PublishViewer.h"
#include "ReadAlong.h"
#include "TMap.h"
#include "TMapWorkspace.h"
#include "TProgramContext.h"
#include "mod_SharedMemory.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTabBar>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Falls back to the user folder when the system reports no pictures location or the reported path
// is not an existing folder, so an export dialog always opens in some folder.
QString PicturesDir(const QString& UserDir) {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  return !dir.isEmpty() && QFileInfo(dir).isDir() ? dir : UserDir;
}

// A modal save dialog of the program's own (the same everywhere, and reachable by tests).
QString AskSavePath(QWidget* Parent, const QString& Caption, const QString& Filter,
                    const QString& Dir, const QString& Proposed) {
  QFileDialog dialog(Parent, Caption, Dir, Filter);
  dialog.setObjectName(QStringLiteral("SaveDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The program asks itself, in its own words, before a file is replaced.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  // With an empty proposal the dialog keeps its own file field untouched.
  if (!Proposed.isEmpty())
    dialog.selectFile(Proposed);
  // Cancel, or acceptance without any selected file, gives an empty string, which every caller
  // here reads as "the user gave up".
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return {};
  return dialog.selectedFiles().constFirst();
}

// Where an export of Map goes, as chosen in the save dialog that opens in the pictures folder
// with the map's name proposed; empty when the user cancelled.
QString AskExportPath(QWidget* Parent, const QString& Caption, const QString& Filter,
                      const QString& UserDir, TMap* Map) {
  // An empty (cancelled) answer is passed through as it is, so callers can keep testing for
  // emptiness; only a real path goes through FixDoubledDrive.
  const QString chosen = AskSavePath(Parent, Caption, Filter, PicturesDir(UserDir),
                                     TMapWorkspace::ProposedFileName(Map));
  return chosen.isEmpty() ? chosen : FixDoubledDrive(chosen);
}

} // namespace

// ---- Tabs and captions ----

TMap* TFormMaps::GetCurrentMap() const {
  return FMaps->Current();
}

const std::vector<std::unique_ptr<TMap>>& TFormMaps::Maps() const {
  return FMaps->Maps();
}

int TFormMaps::OpenedMaps() const {
  return FMaps->Count();
}

int TFormMaps::CurrentIndex() const {
  return FMaps->CurrentIndex();
}

TMap* TFormMaps::GetLastMap() const {
  return FMaps->At(FMaps->Count() - 1);
}

// The mode is written into every open map, not only the current one.
void TFormMaps::SetViewMode(TViewMode aViewMode) {
  for (auto& map : FMaps->Maps())
    map->ViewMode = aViewMode;
}

void TFormMaps::SetCaption() {
  if (!CurrentMap())
    return;
  // For a map named "Trip" the title becomes "Trip.nw[*] - " followed by BaseCaption; Qt shows the
  // [*] placeholder only while the window is marked modified, which the next line clears.
  const QString title = CurrentMap()->name + QStringLiteral(".nw[*] - ") + BaseCaption;
  setWindowTitle(title);
  setWindowModified(false);
}

void TFormMaps::SelectTab(int Index) {
  // Out-of-range indexes are ignored, so callers may pass a computed index without checking it
  // first.
  if (Index < 0 || Index >= FMaps->Count())
    return;
  // The tab bar's own change signal is silenced, and the switch is instead done by the explicit
  // TabControlChange call, which therefore also runs when the index did not change.
  const QSignalBlocker block(TabControl);
  TabControl->setCurrentIndex(Index);
  TabControlChange();
}

void TFormMaps::TabControlChange() {
  // Quick edit and linking are ended before anything else, even when the index turns out to be
  // invalid, so neither survives a tab change.
  HideQuickEdit();
  EndLinking();
  const int index = TabControl->currentIndex();
  if (index < 0 || index >= FMaps->Count())
    return;
  // The workspace's current map is made to follow the tab; the canvas, the link display and the
  // hand mode are then copied into that map before the caption and scroll bars are refreshed from
  // it.
  FMaps->SetCurrent(index);
  PaintBox->SetMap(CurrentMap());
  CurrentMap()->ShowLinks = Acts.MenuShowLinks->isChecked();
  CurrentMap()->SetHandMode(FController->HandMode());
  SetCaption();
  UpdateScrollBars();
  Repaint();
}

void TFormMaps::ConnectWorkspace() {
  // Tab positions mirror workspace positions: every insert and remove uses the workspace index
  // unchanged, and signals are blocked so the tab bar does not start a map switch halfway through
  // the workspace's own update.
  FMaps->OnMapMade = [this](TMap& Map) {
    Map.SetLinkImage(FLinkImage);
    Map.ShowLinks = Acts.MenuShowLinks->isChecked();
  };
  FMaps->OnAdded = [this](int Index) {
    const QSignalBlocker block(TabControl);
    TabControl->insertTab(Index, ShortMapName(FMaps->At(Index)->name));
  };
  // Runs before the map is destroyed, so that the link source and the canvas stop pointing at it.
  FMaps->OnRemoving = [this](TMap* Map) {
    // A title of the map may be being spoken.
    ForgetSpokenElements();
    if (FController->LinkSource() && FController->LinkSource()->Map == Map)
      FController->ForgetLinkSource();
    if (CurrentMap() == Map)
      PaintBox->SetMap(nullptr);
  };
  FMaps->OnRemoved = [this](int Index) {
    const QSignalBlocker block(TabControl);
    TabControl->removeTab(Index);
  };
  FMaps->OnRenamed = [this](int Index) {
    if (TMap* map = FMaps->At(Index))
      TabControl->setTabText(Index, ShortMapName(map->name));
  };
  FMaps->OnRecentFilesChanged = [this] { RebuildRecentMenu(); };
}

// ---- New and open ----

TMap* TFormMaps::NewMap(bool WithUndo, const QString& Name) {
  // The workspace callback has already inserted the tab; selecting it makes the new map current.
  TMap* result = FMaps->NewMap(WithUndo, Name);
  SelectTab(FMaps->IndexOf(result));
  UpdateScrollBars();
  return result;
}

TMap* TFormMaps::OpenMapFile(const QString& Path, TViewMode ViewMode, bool ReportErrors) {
  const TMapWorkspace::TOpenResult opened = FMaps->Open(Path, ViewMode);
  // AlreadyOpen only brings the existing tab forward without reloading it; the three failure cases
  // show a message only when ReportErrors is set, and each returns null.
  switch (opened.Status) {
  case TMapWorkspace::TOpenStatus::AlreadyOpen:
    SelectTab(opened.Index);
    Repaint();
    return opened.Map;
  case TMapWorkspace::TOpenStatus::Opened:
    break;
  case TMapWorkspace::TOpenStatus::NotAMapFile:
    if (ReportErrors)
      ShowMessage(Loc, miError, mbOk, msg::NotAMapFile, FileNameOnly(Path), this);
    return nullptr;
  case TMapWorkspace::TOpenStatus::NewerVersion:
    if (ReportErrors)
      ShowMessage(Loc, miError, mbOk, msg::NewerMapVersion, FileNameOnly(Path), this);
    return nullptr;
  case TMapWorkspace::TOpenStatus::Damaged:
    if (ReportErrors)
      ShowMessage(Loc, miError, mbOk, msg::CannotOpenFile, FileNameOnly(Path), this);
    return nullptr;
  }
  TMap* result = opened.Map;
  SelectTab(opened.Index);
  // A newly loaded map starts its slide show from the beginning and is zoomed to fit the current
  // canvas size.
  result->ResetSlideShow();
  result->SetBestZoom(PaintBox->rect(), true);
  // Closing the untouched start map can shift the indexes of the maps after it, so that call
  // reselects the tab itself.
  CloseDefaultMap();
  UpdateScrollBars();
  Repaint();
  return result;
}

void TFormMaps::OpenCommand() {
  TFormOpenMap dialog(Loc, this);
  dialog.setWindowTitle(Loc.GetString(u"Title"_s, u"2"_s));
  dialog.SetFilter(Loc.GetString(u"Filter"_s, u"1"_s));
  dialog.SetFolder(Ctx.User.UserDir);
  // A cancelled dialog or an empty file name opens nothing.
  if (dialog.exec() == QDialog::Accepted && !dialog.FileName().isEmpty())
    OpenMapFile(dialog.FileName(), vmEditor, true);
}

// ---- Save ----

bool TFormMaps::SaveMap(TMap* aMap, bool ForceDialog) {
  if (!aMap)
    return false;
  bool saved = false;
  QString path;
  // The dialog appears when the map still needs a file name or when Save As forces it; otherwise
  // the map is saved in place under its current FileName.
  if (TMapWorkspace::NeedsFileName(aMap) || ForceDialog) {
    const QString proposed = TMapWorkspace::ProposedFileName(aMap);
    const QString chosen =
        AskSavePath(this, Loc.GetString(u"Title"_s, u"1"_s), Loc.GetString(u"Filter"_s, u"1"_s),
                    Ctx.User.LastSaveDir, proposed);
    if (chosen.isEmpty())
      return false;
    path = FMaps->ChosenSavePath(chosen);
    // The replace question is asked about the path the workspace will really write, and it is the
    // only overwrite check, because the dialog's own check is switched off; any answer but Yes
    // abandons the save without an error message.
    if (QFileInfo::exists(path) && ShowMessage(Loc, miQuestion, mbYes | mbNo | mbCancel,
                                               msg::ReplaceFile, FileNameOnly(path), this) != mrYes)
      return false;
    saved = FMaps->SaveAs(aMap, path);
  } else {
    path = aMap->FileName;
    saved = FMaps->Save(aMap);
  }
  // A failed save names the path it tried: the chosen one, or the map's existing FileName.
  if (!saved) {
    ShowMessage(Loc, miError, mbOk, msg::CannotSaveMap, FileNameOnly(path), this);
    return false;
  }
  SetCaption();
  return true;
}

bool TFormMaps::CheckSave(TMap* aMap) {
  if (!aMap)
    return true;
  // The timer is paused while the question is open so that no autosave runs behind the dialog, and
  // it is restarted only if it had been running.
  const bool running = AutoSaveTimer->isActive();
  AutoSaveTimer->stop();
  bool result = true;
  // A map at its save point passes without a question.
  if (!aMap->IsAtSavePoint()) {
    switch (
        ShowMessage(Loc, miQuestion, mbYes | mbNo | mbCancel, msg::SaveChanges, aMap->name, this)) {
    case mrYes:
      // When the save dialog is cancelled or the save fails, the result is false, just as for
      // Cancel, so the caller does not go on to close or quit.
      result = SaveMap(aMap, false);
      break;
    case mrNo:
      result = true;
      break;
    default:
      result = false;
      break;
    }
  }
  if (running)
    AutoSaveTimer->start();
  return result;
}

// ---- Close ----

bool TFormMaps::CloseCurrentMap() {
  HideQuickEdit();
  if (!CheckSave(CurrentMap()))
    return false;
  const int index = CurrentIndex();
  FMaps->RemoveAt(index);
  if (FMaps->Count() > 0) {
    // The same position is kept when possible, otherwise the new last one: with three maps,
    // closing index 2 leaves two and selects index 1.
    SelectTab(std::min(index, FMaps->Count() - 1));
  } else {
    // The last map closed is replaced with a fresh blank one marked First, so the window always
    // holds a map.
    TMap* map = NewMap(true, QString());
    map->First = true;
  }
  return true;
}

void TFormMaps::CloseDefaultMap() {
  // A negative index means there is no untouched start map to remove.
  const int index = FMaps->UntouchedStartMap();
  if (index < 0)
    return;
  const bool wasCurrent = CurrentMap() == FMaps->At(index);
  FMaps->RemoveAt(index);
  if (wasCurrent)
    SelectTab(0);
  else
    SelectTab(CurrentIndex() >= 0 ? CurrentIndex() : 0);
}

// ---- Autosave and recovery ----

void TFormMaps::AutoSaveMaps() {
  // Stopping and starting again makes the next interval count from the end of this autosave.
  AutoSaveTimer->stop();
  FMaps->AutoSaveAll();
  AutoSaveTimer->start();
}

void TFormMaps::EmergencyAutoSave() {
  FMaps->EmergencyAutoSave();
}

void TFormMaps::OfferRecovery() {
  const QStringList files = FMaps->RecoveryFiles();
  if (files.isEmpty())
    return;
  // A single file and several files use different messages; for several, the count is passed as
  // text.
  const int answer = files.size() == 1
                         ? ShowMessage(Loc, miQuestion, mbYes | mbNo | mbCancel, msg::RecoverOneMap,
                                       QStringLiteral("1"), this)
                         : ShowMessage(Loc, miQuestion, mbYes | mbNo | mbCancel, msg::RecoverMaps,
                                       QString::number(files.size()), this);
  if (answer == mrNo)
    return; // declined: the next autosave replaces them
  if (answer != mrYes) {
    // Not decided yet: the files are kept and offered again at the next start.
    FMaps->KeepForLater(files);
    return;
  }
  // Each file is opened with error messages on, so the user sees why a given file failed.
  QStringList unopened;
  for (const QString& file : files) {
    TMap* map = OpenMapFile(file, vmEditor, true);
    if (!map) {
      // A file that cannot be opened stays for another attempt.
      unopened << file;
      continue;
    }
    // The recovered map is marked by the workspace, and the caption is then refreshed from the
    // current map.
    FMaps->MarkRecovered(map);
    SetCaption();
  }
  // Files that could not be opened are kept for later before the whole set is handed to
  // RecoveryDone.
  FMaps->KeepForLater(unopened);
  FMaps->RecoveryDone(files);
}

// ---- Recent files ----

void TFormMaps::RebuildRecentMenu() {
  // The menu is rebuilt from scratch on every change and disabled when the list is empty.
  MenuRecent->clear();
  const QStringList& list = FMaps->RecentFiles();
  MenuRecent->setEnabled(!list.isEmpty());
  for (int i = 0; i < list.size(); ++i) {
    const QString path = list[i];
    // Entries are numbered from 0 and the ampersand turns the number into the menu shortcut; the
    // object name gives each entry a fixed name to find it by.
    QAction* a = MenuRecent->addAction(QStringLiteral("&%1 %2").arg(i).arg(path));
    a->setObjectName(QStringLiteral("MenuRecent%1").arg(i));
    // The path is captured by value, so each entry opens the file it was built for even after the
    // list changes.
    connect(a, &QAction::triggered, this, [this, path] {
      HideQuickEdit();
      OpenMapFile(path, vmEditor, true);
    });
  }
}

// ---- Properties and exports ----

void TFormMaps::ShowProperties() {
  TFormMapProperty dialog(Loc, this);
  dialog.SetProperties(CurrentMap()->MapProps);
  if (dialog.exec() == QDialog::Accepted) {
    // Properties receives the old values as its starting point, and PropChanged is set only when
    // the dialog is accepted.
    CurrentMap()->MapProps = dialog.Properties(CurrentMap()->MapProps);
    CurrentMap()->PropChanged = true;
  }
}

void TFormMaps::ExportImage() {
  QString path = AskExportPath(this, Loc.GetString(u"Title"_s, u"6"_s),
                               Loc.GetString(u"Filter"_s, u"2"_s), Ctx.User.UserDir, CurrentMap());
  if (path.isEmpty())
    return;
  // A name typed without an extension gets ".jpg", so "Trip" becomes "Trip.jpg".
  if (QFileInfo(path).suffix().isEmpty())
    path += QStringLiteral(".jpg");
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = CurrentMap()->ExportToJpeg(path, 2.0L, nullptr);
  // The wait cursor is restored before any message box appears.
  QApplication::restoreOverrideCursor();
  if (ok)
    ShowMessage(Loc, miInformation, mbOk, msg::PictureExported, QString(), this);
  else
    ShowMessage(Loc, miError, mbOk, msg::CannotSaveMap, FileNameOnly(path), this);
  Repaint();
}

void TFormMaps::PrintCommand() {
  TMap* map = CurrentMap();
  if (!map)
    return;
  TFormPrint dialog(Loc, *map, this);
  dialog.exec();
  Repaint();
}

void TFormMaps::PublishCommand(TPublishKind Kind) {
  TMap* map = CurrentMap();
  if (!map || map->IsEmpty())
    return;
  // The titles and filters are indexed by Kind, so Kind must be one of the three values 0 to 2
  // that these arrays cover.
  const QString titles[] = {Loc.GetString(u"Publish"_s, u"5"_s),
                            Loc.GetString(u"Publish"_s, u"6"_s),
                            Loc.GetString(u"Publish"_s, u"7"_s)};
  const QString filters[] = {Loc.GetString(u"Publish"_s, u"8"_s),
                             Loc.GetString(u"Publish"_s, u"9"_s),
                             Loc.GetString(u"Publish"_s, u"10"_s)};
  QString path = AskExportPath(this, titles[Kind], filters[Kind], Ctx.User.UserDir, map);
  if (path.isEmpty())
    return;
  TPublishOptions options = CurrentPublishOptions(*map);
  options.Texts.LinksHeading = Loc.GetString(u"Publish"_s, u"11"_s);
  options.Texts.PropertiesHeading = Loc.GetString(u"Publish"_s, u"12"_s);
  options.Texts.NameLabel = Loc.GetString(u"Publish"_s, u"13"_s);
  options.Texts.AuthorLabel = Loc.GetString(u"Publish"_s, u"14"_s);
  options.Texts.ClassLabel = Loc.GetString(u"Publish"_s, u"15"_s);
  options.Texts.DateLabel = Loc.GetString(u"Publish"_s, u"16"_s);
  options.Texts.CommentsLabel = Loc.GetString(u"Publish"_s, u"17"_s);

  QString error;
  QString result = path;
  bool ok = false;
  // A read-along page is a folder: a chosen "C:/out/Trip.html" becomes the folder "C:/out/Trip",
  // and the file opened afterwards is "C:/out/Trip/index.html".
  if (Kind == pkReadAlong) {
    // The name chosen is the folder of the page.
    const QFileInfo chosen(path);
    if (!chosen.suffix().isEmpty())
      path = chosen.dir().filePath(chosen.completeBaseName());
    result = QDir(path).filePath(u"index.html"_s);
    // A null cancel text gives the progress dialog no cancel button; with auto-close off it stays
    // at 100 until it leaves scope after publishing.
    QProgressDialog progress(Loc.GetString(u"Publish"_s, u"18"_s), QString(), 0, 100, this);
    progress.setObjectName(u"ProgressReadAlong"_s);
    progress.setWindowTitle(titles[pkReadAlong]);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setValue(0);
    TReadAlongResult made;
    ok = PublishReadAlong(
        *map, path, Speech().Client(), Speech().Settings(),
        [&progress](int Percent) { progress.setValue(Percent); }, made, error);
  } else {
    const QString suffix = Kind == pkRtf ? u"rtf"_s : u"pdf"_s;
    // Only a name with no extension gets one: "Trip" becomes "Trip.pdf" or "Trip.rtf", while
    // "Trip.txt" is kept as it is.
    if (QFileInfo(path).suffix().isEmpty())
      path += u'.' + suffix;
    result = path;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ok = Kind == pkRtf ? PublishRtf(*map, path, options, error)
                       : PublishPdf(*map, path, options, error);
    QApplication::restoreOverrideCursor();
  }
  Repaint();
  // On failure the detail goes to the log and the user sees only the file name.
  if (!ok) {
    qWarning("Publishing failed: %s", qPrintable(error));
    ShowMessage(Loc, miError, mbOk, msg::PublishFailed, FileNameOnly(path), this);
    return;
  }
  // Only a successful publish is opened, using the parameters from the publish options and the
  // file that was actually written (index.html for read-along).
  if (!OpenPublished(options.Params, result, error)) {
    qWarning("Opening the published file failed: %s", qPrintable(error));
    ShowMessage(Loc, miError, mbOk, msg::CannotOpenPublished, FileNameOnly(result), this);
  }
}

void TFormMaps::ExportMapAttach() {
  QString chosen =
      AskExportPath(this, Loc.GetString(u"Title"_s, u"24"_s), Loc.GetString(u"Filter"_s, u"1"_s),
                    Ctx.User.UserDir, CurrentMap());
  if (chosen.isEmpty())
    return;
  // The chosen name is the folder the map and its attachments go to.
  if (chosen.endsWith(QLatin1String(".nw"), Qt::CaseInsensitive))
    chosen.chop(3);
  const QString folder = chosen;
  // An existing folder is reused only after a Yes; a folder that cannot be created ends the export
  // before anything is written.
  if (QFileInfo::exists(folder)) {
    if (ShowMessage(Loc, miQuestion, mbYes | mbNo | mbCancel, msg::ExportFolderExists, QString(),
                    this) != mrYes)
      return;
  } else if (!QDir().mkpath(folder)) {
    ShowMessage(Loc, miError, mbOk, msg::ExportFailed, QString(), this);
    return;
  }

  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The export changes the current map, so its state is recorded first and restored by the Undo
  // after the export.
  CurrentMap()->SaveUndoSituation();
  bool ok = true;
  // The work list starts with the current map's file so that links back to it are not exported a
  // second time.
  QStringList work{CurrentMap()->FileName};
  // Linked maps are added only if no entry already names the same file, so each map is exported
  // once even when maps link to each other.
  const auto appendLinked = [&work](const QStringList& linked) {
    for (const QString& path : linked)
      if (std::none_of(work.begin(), work.end(),
                       [&](const QString& w) { return TMapWorkspace::SamePath(w, path); }))
        work << path;
  };
  {
    QStringList linked;
    ok = CurrentMap()->ExportMapAttach(
        folder, folder + QLatin1Char('/') + CurrentMap()->name + QStringLiteral(".nw"), 1.0L,
        &linked);
    appendLinked(linked);
  }
  CurrentMap()->Undo();
  // The loop walks the list while it grows, so maps linked from linked maps are exported too;
  // entry 0 is skipped because the current map was exported from memory, and the first failure
  // stops the rest.
  for (int i = 1; ok && i < work.size(); ++i) {
    // Each other map is loaded into a temporary TMap that is destroyed at the end of its pass.
    TMap other(false, RichEdit.get());
    if (!other.LoadFromFile(work[i], false)) {
      ok = false;
      break;
    }
    QStringList linked;
    ok = other.ExportMapAttach(
        folder, folder + QLatin1Char('/') + other.name + QStringLiteral(".nw"), 1.0L, &linked);
    appendLinked(linked);
  }
  QApplication::restoreOverrideCursor();
  Repaint();
  if (ok)
    ShowMessage(Loc, miInformation, mbOk, msg::ExportComplete, QString(), this);
  else
    ShowMessage(Loc, miError, mbOk, msg::ExportFailed, QString(), this);
}

// ---- Exit and hand-off ----

bool TFormMaps::FormCloseQuery() {
  if (isMinimized())
    showNormal();
  raise();
  activateWindow();
  HideQuickEdit();
  // Only a Yes goes on to the per-map questions.
  if (ShowMessage(Loc, miQuestion, mbYes | mbNo | mbCancel, msg::QuitProgram, QString(), this) !=
      mrYes)
    return false;
  for (int i = 0; i < FMaps->Count(); ++i) {
    TMap* map = FMaps->At(i);
    // The user sees the map the question is about.
    if (!map->IsAtSavePoint())
      SelectTab(i);
    // A cancel on any map stops the quit; maps saved before that stay saved.
    if (!CheckSave(map))
      return false;
  }
  // Autosaves are cleared only once every map has been dealt with, so a stopped quit leaves them
  // in place.
  AutoSaveTimer->stop();
  FMaps->ClearAutoSaves();
  return true;
}

QString TFormMaps::HandOffLanguage(const QString& Item) {
  // Items shorter than three characters or not starting with '/' carry no language; the two
  // letters after the slash are compared in upper case, so "/en" and "/EN" both give "en-GB".
  if (Item.size() < 3 || !Item.startsWith(QLatin1Char('/')))
    return {};
  const QString code = Item.mid(1, 2).toUpper();
  if (code == QLatin1String("IT"))
    return QStringLiteral("it-IT");
  if (code == QLatin1String("EN"))
    return QStringLiteral("en-GB");
  if (code == QLatin1String("FR"))
    return QStringLiteral("fr-FR");
  if (code == QLatin1String("DE"))
    return QStringLiteral("de-DE");
  if (code == QLatin1String("ES"))
    return QStringLiteral("es-ES");
  // An unknown code gives an empty string, and the caller then keeps its current language.
  return {};
}

void TFormMaps::HandOffReceived(const QString& Joined) {
  // A hand-off that arrives while another is being handled is dropped rather than queued.
  if (ImportingText)
    return;
  ImportingText = true;
  QString document;
  QString language = QStringLiteral("it-IT");
  // If IsOptionItem accepts "/Q" and "/fr", then "a.nw|/Q|notes.txt|/fr" opens a.nw, takes
  // notes.txt as the document, and sets the language to "fr-FR"; when more than one language
  // option is given, the last one wins.
  const QStringList items = SplitString(Joined, QLatin1Char('|'), false);
  for (int i = 0; i < items.size(); ++i) {
    const QString& item = items[i];
    if (IsOptionItem(item)) {
      // An option whose second character is Q takes the next item as the document and skips it; a
      // Q option in last place takes nothing.
      if (item.size() >= 2 && item.at(1).toUpper() == QLatin1Char('Q')) {
        if (i + 1 < items.size())
          document = items[++i];
      } else {
        const QString lang = HandOffLanguage(item);
        if (!lang.isEmpty())
          language = lang;
      }
      continue;
    }
    // Every item that is not an option is opened as a map, with error messages off.
    OpenMapFile(item, vmEditor, false);
  }
  // The document is passed on only after all maps are opened, and only when a handler is set.
  if (!document.isEmpty() && OnImportDocument)
    OnImportDocument(document, language);
  QApplication::alert(this);
  ImportingText = false;
}
