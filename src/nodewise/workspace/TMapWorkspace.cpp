/*
 * Owns the open maps as unique pointers in list order and tracks the current one by raw pointer.
 * Every addition goes through Append and every removal through RemoveAt, so the window's callbacks
 * see each change. Opening, saving and autosaving use TMap's file methods, and successful opens
 * and saves feed the recent-file list in the program context's options. Autosave files are
 * numbered from FAutoSaveBase plus the map's position. Files kept from an earlier session raise
 * that base, so they are never overwritten.
 */
#include "TMapWorkspace.h"

#include "MapFile.h"
#include "ProgramFolders.h"
#include "TMap.h"
#include "TProgramContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int MaxRecentFiles = 10;

// canonicalFilePath is empty for a file that does not exist, so unsaved or deleted paths are
// compared by their cleaned absolute form instead.
QString ComparablePath(const QString& Path) {
  const QString trimmed = Path.trimmed();
  const QString canonical = QFileInfo(trimmed).canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(trimmed).absoluteFilePath()) : canonical;
}

QString WithoutLineBreaks(QString Name) {
  // Only CR-LF pairs become a space; a lone CR or LF stays in place.
  Name.replace(QLatin1String("\r\n"), QLatin1String(" "));
  return Name;
}

// Index of an autosave file name ("AutoSave_007.ASV" gives 7), or -1.
int AutoSaveIndexOf(const QString& FileName) {
  static const QRegularExpression re(QStringLiteral("^AutoSave_(\\d+)\\.ASV$"),
                                     QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(FileName);
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QStringList AutoSaveFiles(const QString& Dir) {
  QStringList files;
  const QDir dir(Dir);
  // The glob also admits names such as AutoSave_x.ASV; AutoSaveIndexOf keeps only those with
  // nothing but digits between the prefix and the extension.
  for (const QString& name : dir.entryList({QStringLiteral("AutoSave_*.ASV")}, QDir::Files))
    if (AutoSaveIndexOf(name) >= 0)
      files << dir.filePath(name);
  return files;
}

} // namespace

bool TMapWorkspace::SamePath(const QString& A, const QString& B) {
  return ComparablePath(A) == ComparablePath(B);
}

TMapWorkspace::TMapWorkspace(TProgramContext& Context, TRichEdit* RichEdit)
    : FContext(Context), FRichEdit(RichEdit) {}

TMapWorkspace::~TMapWorkspace() {
  // FCurrent is dropped before the maps it points into are destroyed.
  FCurrent = nullptr;
  FMaps.clear();
}

TMap* TMapWorkspace::At(int Index) const {
  return Index >= 0 && Index < Count() ? FMaps[size_t(Index)].get() : nullptr;
}

int TMapWorkspace::IndexOf(const TMap* Map) const {
  for (size_t i = 0; i < FMaps.size(); ++i)
    if (FMaps[i].get() == Map)
      return int(i);
  return -1;
}

void TMapWorkspace::SetCurrent(int Index) {
  if (TMap* map = At(Index))
    FCurrent = map;
}

int TMapWorkspace::Append(std::unique_ptr<TMap> Map) {
  // OnMapMade sees the map before it enters the list; OnAdded follows with the new last index.
  if (OnMapMade)
    OnMapMade(*Map);
  FMaps.push_back(std::move(Map));
  const int index = Count() - 1;
  if (OnAdded)
    OnAdded(index);
  return index;
}

TMap* TMapWorkspace::NewMap(bool WithUndo, const QString& Name) {
  QString name = Name;
  // FMapCount starts at 1 and is raised before use, so the first unnamed new map gets the number
  // 2. NewStartMap uses the count without raising it and so takes 1.
  if (name.isEmpty()) {
    ++FMapCount;
    name = FContext.Loc.GetString(u"Map"_s, u"40"_s) + QString::number(FMapCount);
  }
  auto map = std::make_unique<TMap>(WithUndo, FRichEdit, FContext.Services());
  map->name = TMap::GetMapName(name);
  TMap* result = map.get();
  Append(std::move(map));
  return result;
}

TMap* TMapWorkspace::NewStartMap() {
  auto map = std::make_unique<TMap>(true, FRichEdit, FContext.Services());
  map->name =
      TMap::GetMapName(FContext.Loc.GetString(u"Map"_s, u"40"_s) + QString::number(FMapCount));
  map->First = true;
  TMap* result = map.get();
  Append(std::move(map));
  return result;
}

TMapWorkspace::TOpenResult TMapWorkspace::Open(const QString& Path, TViewMode ViewMode) {
  for (size_t i = 0; i < FMaps.size(); ++i) {
    // Maps without a file name are skipped. An already open map is made current and returned
    // without being reloaded.
    if (!FMaps[i]->FileName.isEmpty() && SamePath(FMaps[i]->FileName, Path)) {
      SetCurrent(int(i));
      return {TOpenStatus::AlreadyOpen, FMaps[i].get(), int(i)};
    }
  }
  auto map = std::make_unique<TMap>(false, FRichEdit, FContext.Services());
  // On any error, the early return lets the unique_ptr destroy the loaded map, so it never joins
  // the list. The result keeps Map null and Index -1.
  switch (map->LoadMapFile(Path).Error) {
  case TMapFileStatus::feNone:
    break;
  case TMapFileStatus::feMissing:
  case TMapFileStatus::feCannotOpen:
  case TMapFileStatus::feNotAMapFile:
    return {TOpenStatus::NotAMapFile};
  case TMapFileStatus::feNewerVersion:
    return {TOpenStatus::NewerVersion};
  case TMapFileStatus::feDamaged:
    return {TOpenStatus::Damaged};
  }
  map->ViewMode = ViewMode;
  TMap* result = map.get();
  const int index = Append(std::move(map));
  AddRecentFile(Path);
  return {TOpenStatus::Opened, result, index};
}

void TMapWorkspace::MarkRecovered(TMap* Map) {
  Map->HasOwnName = false;
  Map->PropChanged = true;
  Map->FileName.clear();
}

bool TMapWorkspace::NeedsFileName(const TMap* Map) {
  return !Map->HasOwnName;
}

QString TMapWorkspace::ProposedFileName(TMap* Map) {
  if (!Map->HasOwnName)
    Map->UpdateMapName();
  return WithoutLineBreaks(Map->name);
}

QString TMapWorkspace::ChosenSavePath(const QString& Chosen) {
  QString path = FixDoubledDrive(Chosen);
  // LastSaveDir is taken before ".nw" is appended. An existing extension in any letter case is
  // kept as typed.
  FContext.User.LastSaveDir = QFileInfo(path).absolutePath();
  if (!path.endsWith(QLatin1String(".nw"), Qt::CaseInsensitive))
    path += QStringLiteral(".nw");
  return path;
}

bool TMapWorkspace::SaveAs(TMap* Map, const QString& Path) {
  // A failed write leaves the map's name and file unchanged.
  if (!Map || !Map->SaveToFile(Path, false))
    return false;
  Map->name = TMap::GetMapName(Path);
  Map->FileName = Path;
  Map->PropChanged = false;
  if (OnRenamed)
    OnRenamed(IndexOf(Map));
  AddRecentFile(Path);
  return true;
}

bool TMapWorkspace::Save(TMap* Map) {
  return Map && SaveAs(Map, WithoutLineBreaks(Map->FileName));
}

void TMapWorkspace::RemoveAt(int Index) {
  TMap* map = At(Index);
  if (!map)
    return;
  if (OnRemoving)
    OnRemoving(map);
  // FCurrent is cleared before the erase, so it never points at a destroyed map. OnRemoved gets
  // the old index, where the next map now sits.
  if (FCurrent == map)
    FCurrent = nullptr;
  FMaps.erase(FMaps.begin() + Index);
  if (OnRemoved)
    OnRemoved(Index);
}

int TMapWorkspace::UntouchedStartMap() const {
  if (FMaps.size() < 2)
    return -1;
  const TMap* first = FMaps.front().get();
  // Needs at least two maps. The first must be the start map, with a single undo entry and no
  // content.
  return first->First && first->UndoListCount() == 1 && first->IsEmpty() ? 0 : -1;
}

// ---- Autosave and recovery ----

QString TMapWorkspace::AutoSaveName(int Index) const {
  // A field width of 3 pads with zeros, so index 7 gives AutoSave_007.ASV; indexes above 999 get
  // more digits.
  return FContext.User.UserDir +
         QStringLiteral("/AutoSave_%1.ASV").arg(Index, 3, 10, QLatin1Char('0'));
}

bool TMapWorkspace::AutoSaveAll() {
  bool allWritten = true;
  QSet<QString> written;
  // Map i is written to FAutoSaveBase + i. Other autosave files are removed only when all writes
  // succeed, and kept ones never are. Example: with three maps at base 0, closing one means 000
  // and 001 are rewritten and 002 is deleted.
  for (size_t i = 0; i < FMaps.size(); ++i) {
    const QString file = AutoSaveName(FAutoSaveBase + int(i));
    if (FMaps[i]->SaveToFile(file, true))
      written.insert(file);
    else
      allWritten = false;
  }
  if (allWritten)
    for (const QString& file : AutoSaveFiles(FContext.User.UserDir))
      if (!written.contains(file) && !FKeptAutoSaves.contains(file))
        QFile::remove(file);
  return allWritten;
}

void TMapWorkspace::EmergencyAutoSave() {
  for (size_t i = 0; i < FMaps.size(); ++i) {
    TMap* map = FMaps[i].get();
    const QString file = AutoSaveName(FAutoSaveBase + int(i));
    // Only maps changed since their save point, or with changed properties, are written. The
    // autosave of an unchanged map is removed unless it was kept.
    if (!map->IsAtSavePoint() || map->PropChanged)
      map->SaveToFile(file, true);
    else if (!FKeptAutoSaves.contains(file))
      QFile::remove(file);
  }
}

void TMapWorkspace::ClearAutoSaves() {
  for (const QString& file : AutoSaveFiles(FContext.User.UserDir))
    if (!FKeptAutoSaves.contains(file))
      QFile::remove(file);
}

QStringList TMapWorkspace::RecoveryFiles() const {
  return AutoSaveFiles(FContext.User.UserDir);
}

void TMapWorkspace::KeepForLater(const QStringList& Files) {
  for (const QString& file : Files)
    FKeptAutoSaves.insert(file);
  StartAutoSavesAfterKept();
}

void TMapWorkspace::RecoveryDone(const QStringList& Files) {
  // The other recent files stay as they were.
  for (const QString& file : Files)
    FContext.Options.LastFiles.removeAll(file);
  if (OnRecentFilesChanged)
    OnRecentFilesChanged();
  StartAutoSavesAfterKept();
}

void TMapWorkspace::StartAutoSavesAfterKept() {
  // The base only rises. A kept AutoSave_004.ASV makes it at least 5, so this session's first map
  // writes AutoSave_005.ASV.
  for (const QString& file : std::as_const(FKeptAutoSaves))
    FAutoSaveBase = std::max(FAutoSaveBase, AutoSaveIndexOf(QFileInfo(file).fileName()) + 1);
}

// ---- Recent files ----

const QStringList& TMapWorkspace::RecentFiles() const {
  return FContext.Options.LastFiles;
}

void TMapWorkspace::AddRecentFile(const QString& Path) {
  QStringList& list = FContext.Options.LastFiles;
  const auto it =
      std::find_if(list.begin(), list.end(), [&](const QString& e) { return SamePath(e, Path); });
  // An existing entry moves to the top in its stored spelling. Moving leaves the length unchanged,
  // so only a new entry needs trimming to MaxRecentFiles.
  if (it != list.end()) {
    const QString entry = *it;
    list.erase(it);
    list.prepend(entry);
  } else {
    list.prepend(Path);
    while (list.size() > MaxRecentFiles)
      list.removeLast();
  }
  if (OnRecentFilesChanged)
    OnRecentFilesChanged();
}
