// The documents of the main window: tabs, new, open, save, the save check, closing, autosave and
// recovery, recent files, properties and export with attachments.

#include "FormMain.h"

#include "AppCommon.h"
#include "AppLocale.h"
#include "AppServices.h"
#include "FormMapOpen.h"
#include "FormProperty.h"
#include "MapCanvas.h"
#include "MsgUnit.h"
#include "TMap.h"
#include "UserParams.h"
#include "mod_SharedMemory.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabBar>
#include <QTimer>

#include <algorithm>

namespace {

// Limit on the recent-files list, applied only when a path not already in the list is added.
constexpr int MaxRecentFiles = 10;

// Two names of one file: surrounding blanks, "." and ".." steps and links do not count. Letter
// case does: "Map.nw" and "map.nw" are two files here.
QString ComparablePath(const QString& Path) {
  const QString trimmed = Path.trimmed();
  // canonicalFilePath is empty for a file that does not exist yet, so such a path is compared by
  // its cleaned absolute form instead.
  const QString canonical = QFileInfo(trimmed).canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(trimmed).absoluteFilePath()) : canonical;
}

bool SamePath(const QString& A, const QString& B) {
  return ComparablePath(A) == ComparablePath(B);
}

QString WithoutLineBreaks(QString Name) {
  // Only the pair CR LF becomes a space; a lone line feed is left in the name.
  Name.replace(QLatin1String("\r\n"), QLatin1String(" "));
  return Name;
}

QString PicturesDir() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // Falls back to UserDir when the system gives no pictures folder or that folder does not exist.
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
  if (!Proposed.isEmpty())
    dialog.selectFile(Proposed);
  // An empty string means cancelled, and every caller returns on it.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return {};
  return dialog.selectedFiles().constFirst();
}

} // namespace

// ---- Tabs and captions ----

int TFormMaps::CurrentIndex() const {
  // Gives -1 when CurrentMap is null or not in the list.
  for (size_t i = 0; i < MapList.size(); ++i)
    if (MapList[i].get() == CurrentMap)
      return int(i);
  return -1;
}

TMap* TFormMaps::GetLastMap() const {
  return MapList.empty() ? nullptr : MapList.back().get();
}

void TFormMaps::SetViewMode(TViewMode aViewMode) {
  for (auto& map : MapList)
    map->ViewMode = aViewMode;
}

void TFormMaps::SetCaption() {
  if (!CurrentMap)
    return;
  // Qt shows "[*]" only while the window is marked modified, and it is cleared just below.
  const QString title = CurrentMap->name + QStringLiteral(".nw[*] - ") + BaseCaption;
  setWindowTitle(title);
  setWindowModified(false);
}

void TFormMaps::SelectTab(int Index) {
  if (Index < 0 || Index >= int(MapList.size()))
    return;
  // The blocker stops setCurrentIndex from emitting a change, so TabControlChange runs exactly
  // once, even when the index does not change.
  const QSignalBlocker block(TabControl);
  TabControl->setCurrentIndex(Index);
  TabControlChange();
}

void TFormMaps::TabControlChange() {
  // Quick editing and linking are ended before the switch, because they belong to the map being
  // left.
  HideQuickEdit();
  EndLinking();
  const int index = TabControl->currentIndex();
  if (index < 0 || index >= int(MapList.size()))
    return;
  CurrentMap = MapList[size_t(index)].get();
  PaintBox->SetMap(CurrentMap);
  CurrentMap->ShowLinks = Action(QStringLiteral("MenuShowLinks"))->isChecked();
  // Each map keeps its own link visibility and hand mode, so the map being shown takes the
  // window's current settings.
  CurrentMap->SetHandMode(FHandMode);
  SetCaption();
  UpdateScrollBars();
  Repaint();
}

// ---- New and open ----

TMap* TFormMaps::NewMap(bool WithUndo, const QString& Name) {
  QString name = Name;
  if (name.isEmpty()) {
    // MapCount only grows, so the default names of closed untitled maps are not reused.
    ++MapCount;
    name = Loc.GetString(u"Map"_s, u"40"_s) + QString::number(MapCount);
  }
  auto map = std::make_unique<TMap>(WithUndo, RichEdit.get(), ProgramServices());
  map->name = TMap::GetMapName(name);
  map->SetLinkImage(FLinkImage);
  map->ShowLinks = Action(QStringLiteral("MenuShowLinks"))->isChecked();
  TMap* result = map.get();
  MapList.push_back(std::move(map));
  {
    // Without the blocker, addTab could emit a tab change before the map is selected.
    const QSignalBlocker block(TabControl);
    TabControl->addTab(ShortMapName(result->name));
  }
  SelectTab(int(MapList.size()) - 1);
  UpdateScrollBars();
  return result;
}

void TFormMaps::ReportLoadFailure(const QString& Path, int MessageID) {
  // MessageID is 1 or 4, both asked for with literals in AppServices.cpp.
  ShowLocalizedMessage(miError, mbOk, 2, MessageID, FileNameOnly(Path),
                       this); // locale: dynamic key
}

TMap* TFormMaps::OpenMapFile(const QString& Path, TViewMode ViewMode, bool ReportErrors) {
  // A file already open is shown in its own tab rather than loaded a second time; maps without a
  // file name are skipped.
  for (size_t i = 0; i < MapList.size(); ++i) {
    if (!MapList[i]->FileName.isEmpty() && SamePath(MapList[i]->FileName, Path)) {
      SelectTab(int(i));
      Repaint();
      return MapList[i].get();
    }
  }
  // The file is checked before any map is made, so a wrong or newer file never reaches the load.
  switch (CheckMapFile(Path)) {
  case cmfNotAMapFile:
    if (ReportErrors)
      ReportLoadFailure(Path, 4);
    return nullptr;
  case cmfNewerVersion:
    if (ReportErrors)
      ShowLocalizedMessage(miError, mbOk, 2, 28, FileNameOnly(Path), this);
    return nullptr;
  default:
    break;
  }

  // The map joins the tabs only once it is whole: a file that fails to load must not stay open
  // under its name, where the next save or autosave would replace it with an empty map.
  auto map = std::make_unique<TMap>(false, RichEdit.get(), ProgramServices());
  if (!map->LoadFromFile(Path, false)) {
    if (ReportErrors)
      ReportLoadFailure(Path, 1);
    return nullptr;
  }
  map->SetLinkImage(FLinkImage);
  map->ShowLinks = Action(QStringLiteral("MenuShowLinks"))->isChecked();
  map->ViewMode = ViewMode;
  TMap* result = map.get();
  MapList.push_back(std::move(map));
  {
    const QSignalBlocker block(TabControl);
    TabControl->addTab(ShortMapName(result->name));
  }
  SelectTab(int(MapList.size()) - 1);
  // Only a file that loaded completely enters the recent list.
  AddRecentFile(Path);
  result->ResetSlideShow();
  result->SetBestZoom(PaintBox->rect(), true);
  // The untouched start map is dropped only now, once the loaded map has its tab.
  CloseDefaultMap();
  UpdateScrollBars();
  Repaint();
  return result;
}

void TFormMaps::OpenCommand() {
  TFormOpenMap dialog(this);
  dialog.setWindowTitle(Loc.GetString(u"Title"_s, u"2"_s));
  dialog.SetFilter(Loc.GetString(u"Filter"_s, u"1"_s));
  dialog.SetFolder(UserDir);
  if (dialog.exec() == QDialog::Accepted && !dialog.FileName().isEmpty())
    OpenMapFile(dialog.FileName(), vmEditor, true);
}

// ---- Save ----

QString TFormMaps::AutoSaveName(int Index) const {
  // The index is padded to three digits: 7 gives "007.ASV" after AutoSaveFileName, and 1234 keeps
  // all four digits.
  return AutoSaveFileName + QStringLiteral("%1.ASV").arg(Index, 3, 10, QLatin1Char('0'));
}

bool TFormMaps::SaveMap(TMap* aMap, bool ForceDialog, bool AutoSave, int AutoSaveIndex) {
  if (!aMap)
    return false;
  QString path;
  if (AutoSave) {
    // Autosave needs an index; ordinary saves pass -1.
    if (AutoSaveIndex < 0)
      return false;
    path = AutoSaveName(AutoSaveIndex);
  } else if (!aMap->HasOwnName || ForceDialog) {
    // A map without its own name is given one first, which the dialog proposes.
    if (!aMap->HasOwnName)
      aMap->UpdateMapName();
    const QString proposed = WithoutLineBreaks(aMap->name);
    QString chosen = AskSavePath(this, Loc.GetString(u"Title"_s, u"1"_s),
                                 Loc.GetString(u"Filter"_s, u"1"_s), LastSaveDir, proposed);
    if (chosen.isEmpty())
      return false;
    chosen = FixDoubledDrive(chosen);
    LastSaveDir = QFileInfo(chosen).absolutePath();
    // The extension is added after the dialog, so the overwrite question below is about the final
    // name: "plan" becomes "plan.nw".
    if (!chosen.endsWith(QLatin1String(".nw"), Qt::CaseInsensitive))
      chosen += QStringLiteral(".nw");
    // Only Yes replaces an existing file; No and Cancel both leave the map unsaved.
    if (QFileInfo::exists(chosen) && ShowLocalizedMessage(miQuestion, mbYes | mbNo | mbCancel, 1, 9,
                                                          FileNameOnly(chosen), this) != mrYes)
      return false;
    path = chosen;
  } else {
    // A map that has its own file is written back there without asking.
    path = WithoutLineBreaks(aMap->FileName);
  }

  if (!aMap->SaveToFile(path, AutoSave)) {
    ShowLocalizedMessage(miError, mbOk, 1, 11, FileNameOnly(path), this);
    return false;
  }
  // An autosave leaves the name, FileName, PropChanged and the recent list as they were, so the
  // map still counts as unsaved.
  if (AutoSave)
    return true;
  aMap->name = TMap::GetMapName(path);
  aMap->FileName = path;
  aMap->PropChanged = false;
  for (size_t i = 0; i < MapList.size(); ++i)
    if (MapList[i].get() == aMap)
      TabControl->setTabText(int(i), ShortMapName(aMap->name));
  AddRecentFile(path);
  SetCaption();
  return true;
}

bool TFormMaps::CheckSave(TMap* aMap) {
  if (!aMap)
    return true;
  // The timer is paused while the question is open and restarted only if it was running, so no
  // autosave runs during the dialog.
  const bool running = AutoSaveTimer->isActive();
  AutoSaveTimer->stop();
  bool result = true;
  if (!aMap->IsAtSavePoint()) {
    switch (ShowLocalizedMessage(miQuestion, mbYes | mbNo | mbCancel, 4, 8, aMap->name, this)) {
    case mrYes:
      result = SaveMap(aMap, false, false, -1);
      break;
    case mrNo:
      result = true;
      break;
    // Cancel, or closing the message, keeps the map open.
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

void TFormMaps::RemoveMapAt(int Index) {
  if (Index < 0 || Index >= int(MapList.size()))
    return;
  TMap* map = MapList[size_t(Index)].get();
  // A title of the map may be being spoken.
  ForgetSpokenElements();
  // Pointers into the map are cleared before its unique_ptr is erased, or they would be left
  // pointing at a deleted map.
  if (LinkObj && LinkObj->Map == map)
    LinkObj = nullptr;
  if (CurrentMap == map) {
    CurrentMap = nullptr;
    PaintBox->SetMap(nullptr);
  }
  MapList.erase(MapList.begin() + Index);
  // Removing a tab would otherwise emit a change with shifted indexes; callers select the next tab
  // themselves.
  const QSignalBlocker block(TabControl);
  TabControl->removeTab(Index);
}

bool TFormMaps::CloseCurrentMap() {
  HideQuickEdit();
  if (!CheckSave(CurrentMap))
    return false;
  const int index = CurrentIndex();
  RemoveMapAt(index);
  if (!MapList.empty()) {
    // Selects the tab that moved into the closed one's place, or the last one: closing index 2 of
    // 3 maps selects index 1.
    SelectTab(std::min(index, int(MapList.size()) - 1));
  } else {
    // The window never stays without a map. The new map is marked First, so opening a file can
    // replace it.
    TMap* map = NewMap(true, QString());
    map->First = true;
  }
  return true;
}

void TFormMaps::CloseDefaultMap() {
  if (MapList.size() < 2)
    return;
  const TMap* first = MapList.front().get();
  // Only a first map that is marked First, is empty and has a single undo entry counts as
  // untouched.
  if (!first->First || first->UndoListCount() != 1 || !first->IsEmpty())
    return;
  const bool wasCurrent = CurrentMap == first;
  RemoveMapAt(0);
  // Otherwise the current map is selected again, because its index has moved down by one.
  if (wasCurrent)
    SelectTab(0);
  else
    SelectTab(CurrentIndex() >= 0 ? CurrentIndex() : 0);
}

// ---- Autosave and recovery ----

namespace {

// Index of an autosave file name ("AutoSave_007.ASV" gives 7), or -1.
int AutoSaveIndexOf(const QString& FileName) {
  // The whole name must match, in any letter case: "autosave_12.asv" gives 12 and "AutoSave_x.ASV"
  // gives -1.
  static const QRegularExpression re(QStringLiteral("^AutoSave_(\\d+)\\.ASV$"),
                                     QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(FileName);
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QStringList AutoSaveFiles(const QString& Dir) {
  QStringList files;
  const QDir dir(Dir);
  // The wildcard narrows the listing, and AutoSaveIndexOf then keeps only names with digits.
  for (const QString& name : dir.entryList({QStringLiteral("AutoSave_*.ASV")}, QDir::Files))
    if (AutoSaveIndexOf(name) >= 0)
      files << dir.filePath(name);
  return files;
}

} // namespace

void TFormMaps::ClearAutoSaves() {
  // Files kept for a later recovery are not deleted.
  for (const QString& file : AutoSaveFiles(UserDir))
    if (!FKeptAutoSaves.contains(file))
      QFile::remove(file);
}

void TFormMaps::AutoSaveMaps() {
  AutoSaveTimer->stop();
  // Each file is replaced only by a complete new one, and files of maps that are no longer open
  // go only once every open map is safely written: a crash in the middle of an autosave never
  // leaves the user with less than the last one.
  bool allWritten = true;
  QSet<QString> written;
  for (size_t i = 0; i < MapList.size(); ++i) {
    // FAutoSaveBase moves this session's indexes past the kept files: with base 3, the maps write
    // 003, 004 and so on.
    const int index = FAutoSaveBase + int(i);
    if (SaveMap(MapList[i].get(), false, true, index))
      written.insert(AutoSaveName(index));
    else
      allWritten = false;
  }
  // Stale files are deleted only when every map was written; after any failure they all stay.
  if (allWritten)
    for (const QString& file : AutoSaveFiles(UserDir))
      if (!written.contains(file) && !FKeptAutoSaves.contains(file))
        QFile::remove(file);
  AutoSaveTimer->start();
}

void TFormMaps::EmergencyAutoSave() {
  for (size_t i = 0; i < MapList.size(); ++i) {
    TMap* map = MapList[i].get();
    const int index = FAutoSaveBase + int(i);
    // Only changed maps are written, directly and without messages. The autosave of an unchanged
    // map is deleted unless it is kept.
    if (!map->IsAtSavePoint() || map->PropChanged)
      map->SaveToFile(AutoSaveName(index), true);
    else if (!FKeptAutoSaves.contains(AutoSaveName(index)))
      QFile::remove(AutoSaveName(index));
  }
}

void TFormMaps::OfferRecovery() {
  const QStringList files = AutoSaveFiles(UserDir);
  if (files.isEmpty())
    return;
  // A single file and several files are asked about with different messages; the count is shown in
  // the second.
  const int answer = files.size() == 1
                         ? ShowLocalizedMessage(miQuestion, mbYes | mbNo | mbCancel, 22, 37,
                                                QStringLiteral("1"), this)
                         : ShowLocalizedMessage(miQuestion, mbYes | mbNo | mbCancel, 22, 38,
                                                QString::number(files.size()), this);
  if (answer == mrNo)
    return; // declined: the next autosave replaces them
  if (answer == mrYes) {
    for (const QString& file : files) {
      // Opening through OpenMapFile applies the duplicate check and reports files that cannot be
      // read.
      TMap* map = OpenMapFile(file, vmEditor, true);
      if (!map) {
        // A file that cannot be opened stays for another attempt.
        FKeptAutoSaves.insert(file);
        continue;
      }
      // The recovered map loses its file name, so the next save asks for a path instead of writing
      // over the autosave, and PropChanged makes it count as changed for EmergencyAutoSave.
      map->HasOwnName = false;
      map->PropChanged = true;
      map->FileName.clear();
      SetCaption();
    }
    // The other recent files stay as they were: recovered copies are not files to reopen.
    for (const QString& file : files)
      UserParams.LastFiles.removeAll(file);
    RebuildRecentMenu();
  } else {
    // Not decided yet: the files are kept and offered again at the next start.
    for (const QString& file : files)
      FKeptAutoSaves.insert(file);
  }
  // This session's autosaves go after the kept ones.
  for (const QString& file : std::as_const(FKeptAutoSaves))
    FAutoSaveBase = std::max(FAutoSaveBase, AutoSaveIndexOf(QFileInfo(file).fileName()) + 1);
}

// ---- Recent files ----

void TFormMaps::AddRecentFile(const QString& Path) {
  QStringList& list = UserParams.LastFiles;
  // A path already listed under another spelling is moved to the front in its stored form, and the
  // list does not grow.
  const auto it =
      std::find_if(list.begin(), list.end(), [&](const QString& e) { return SamePath(e, Path); });
  if (it != list.end()) {
    const QString entry = *it;
    list.erase(it);
    list.prepend(entry);
  } else {
    list.prepend(Path);
    while (list.size() > MaxRecentFiles)
      list.removeLast();
  }
  RebuildRecentMenu();
}

void TFormMaps::RebuildRecentMenu() {
  MenuRecent->clear();
  const QStringList& list = UserParams.LastFiles;
  MenuRecent->setEnabled(!list.isEmpty());
  for (int i = 0; i < list.size(); ++i) {
    const QString path = list[i];
    // Entries are numbered from &0. The path is copied into the lambda, so each action opens its
    // own entry until the menu is rebuilt.
    QAction* a = MenuRecent->addAction(QStringLiteral("&%1 %2").arg(i).arg(path));
    a->setObjectName(QStringLiteral("MenuRecent%1").arg(i));
    connect(a, &QAction::triggered, this, [this, path] {
      HideQuickEdit();
      OpenMapFile(path, vmEditor, true);
    });
  }
}

// ---- Properties and exports ----

void TFormMaps::ShowProperties() {
  TFormMapProperty dialog(this);
  // CurrentMap is used without a check, so this runs only while a map is shown.
  dialog.SetProperties(CurrentMap->MapProps);
  if (dialog.exec() == QDialog::Accepted) {
    CurrentMap->MapProps = dialog.Properties(CurrentMap->MapProps);
    // The change is marked so that EmergencyAutoSave writes the map.
    CurrentMap->PropChanged = true;
  }
}

void TFormMaps::ExportImage() {
  if (!CurrentMap->HasOwnName)
    CurrentMap->UpdateMapName();
  QString path =
      AskSavePath(this, Loc.GetString(u"Title"_s, u"6"_s), Loc.GetString(u"Filter"_s, u"2"_s),
                  PicturesDir(), WithoutLineBreaks(CurrentMap->name));
  if (path.isEmpty())
    return;
  path = FixDoubledDrive(path);
  // ".jpg" is added only when there is no suffix at all, so "map.png" keeps its name.
  if (QFileInfo(path).suffix().isEmpty())
    path += QStringLiteral(".jpg");
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = CurrentMap->ExportToJpeg(path, 2.0L, nullptr);
  QApplication::restoreOverrideCursor();
  if (ok)
    ShowLocalizedMessage(miInformation, mbOk, 6, 40, QString(), this);
  else
    ShowLocalizedMessage(miError, mbOk, 1, 11, FileNameOnly(path), this);
  Repaint();
}

void TFormMaps::ExportMapAttach() {
  if (!CurrentMap->HasOwnName)
    CurrentMap->UpdateMapName();
  QString chosen =
      AskSavePath(this, Loc.GetString(u"Title"_s, u"24"_s), Loc.GetString(u"Filter"_s, u"1"_s),
                  PicturesDir(), WithoutLineBreaks(CurrentMap->name));
  if (chosen.isEmpty())
    return;
  chosen = FixDoubledDrive(chosen);
  // The chosen name is the folder the map and its attachments go to.
  if (chosen.endsWith(QLatin1String(".nw"), Qt::CaseInsensitive))
    chosen.chop(3);
  const QString folder = chosen;
  // An existing folder is used only after a Yes; otherwise it is created together with any missing
  // parent folders.
  if (QFileInfo::exists(folder)) {
    if (ShowLocalizedMessage(miQuestion, mbYes | mbNo | mbCancel, 24, 39, QString(), this) != mrYes)
      return;
  } else if (!QDir().mkpath(folder)) {
    ShowLocalizedMessage(miError, mbOk, 24, 42, QString(), this);
    return;
  }

  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The undo step taken here and the Undo after the export return the open map to the state it had
  // before the export.
  CurrentMap->SaveUndoSituation();
  bool ok = true;
  // The list starts with the current file and grows with the linked maps that each export reports,
  // skipping duplicates by SamePath, so each reachable map is exported once.
  QStringList work{CurrentMap->FileName};
  const auto appendLinked = [&work](const QStringList& linked) {
    for (const QString& path : linked)
      if (std::none_of(work.begin(), work.end(),
                       [&](const QString& w) { return SamePath(w, path); }))
        work << path;
  };
  {
    QStringList linked;
    ok = CurrentMap->ExportMapAttach(
        folder, folder + QLatin1Char('/') + CurrentMap->name + QStringLiteral(".nw"), 1.0L,
        &linked);
    appendLinked(linked);
  }
  CurrentMap->Undo();
  for (int i = 1; ok && i < work.size(); ++i) {
    // Linked maps are loaded from disk into a temporary map; the first one that fails to load or
    // export ends the loop.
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
    ShowLocalizedMessage(miInformation, mbOk, 24, 40, QString(), this);
  else
    ShowLocalizedMessage(miError, mbOk, 24, 42, QString(), this);
}

// ---- Exit and hand-off ----

bool TFormMaps::FormCloseQuery() {
  // The window is restored and brought forward, so the user sees the question.
  if (isMinimized())
    showNormal();
  raise();
  activateWindow();
  HideQuickEdit();
  // Leaving is confirmed first; any answer but Yes keeps the program open.
  if (ShowLocalizedMessage(miQuestion, mbYes | mbNo | mbCancel, 27, 46, QString(), this) != mrYes)
    return false;
  for (size_t i = 0; i < MapList.size(); ++i) {
    TMap* map = MapList[i].get();
    // The user sees the map the question is about.
    if (!map->IsAtSavePoint())
      SelectTab(int(i));
    // Any Cancel stops the exit, and maps already saved stay saved.
    if (!CheckSave(map))
      return false;
  }
  AutoSaveTimer->stop();
  // With every map saved or declined, this session's autosaves are deleted; kept files stay.
  ClearAutoSaves();
  return true;
}

QString TFormMaps::HandOffLanguage(const QString& Item) {
  // Only the two letters after the slash count, in any case: "/en" gives "en-GB", and an unknown
  // code gives an empty string, so the default language stays.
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
  return {};
}

void TFormMaps::HandOffReceived(const QString& Joined) {
  // A hand-off that arrives while another is being handled is dropped, not queued.
  if (ImportingText)
    return;
  ImportingText = true;
  QString document;
  QString language = QStringLiteral("it-IT");
  // Items are split on '|'. An option item whose second character is Q takes the next item as the
  // document, other options may set the language, and all remaining items are opened as map files.
  const QStringList items = SplitString(Joined, QLatin1Char('|'), false);
  for (int i = 0; i < items.size(); ++i) {
    const QString& item = items[i];
    if (IsOptionItem(item)) {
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
    // Errors are not reported here, so a path that fails to open is skipped without a message.
    OpenMapFile(item, vmEditor, false);
  }
  // The document is passed on only after every map has opened, with the last language given, or
  // Italian by default.
  if (!document.isEmpty() && OnImportDocument)
    OnImportDocument(document, language);
  // Flashes the window, since the request came from outside the editor.
  QApplication::alert(this);
  ImportingText = false;
}
