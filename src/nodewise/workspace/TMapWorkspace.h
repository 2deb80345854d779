#pragma once

// The open maps of the editor and their files: which maps are open and in what order, which one
// is current, new, open, save, save as, close, autosave, recovery and the recent files. No
// widgets: the window asks only for file names and answers, shows what the results say, and
// keeps its tabs in step through the events below (one tab per map, in the same order).
//
// Contract.
// - Every map is made with the program context's services and the rich-text component given
//   here, and prepared by OnMapMade (the window's looks) before anyone sees it.
// - OnAdded(Index) follows every map that joins the list, OnRemoving(Map) precedes and
//   OnRemoved(Index) follows every removal; the current map is never a removed one.
// - A map file joins the list only once it is whole: a file that fails to load never stays
//   open under its name, where the next save or autosave would replace it with an empty map.
// - Autosave files live in the user's folder as "AutoSave_" + three digits + ".ASV". Each is
//   replaced only by a complete new one, and files of maps no longer open go only once every
//   open map is safely written, so a crash in the middle never leaves less than the last one.

#include "MapTypes.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TMap;
class TProgramContext;
class TRichEdit;

class TMapWorkspace {
public:
  enum class TOpenStatus {
    Opened,       // loaded and appended
    AlreadyOpen,  // the map open under this file (Index) was made current
    NotAMapFile,  // missing, unreadable or foreign
    NewerVersion, // written by a newer program
    Damaged,      // a map file that could not be read whole
  };
  struct TOpenResult {
    TOpenStatus Status = TOpenStatus::NotAMapFile;
    TMap* Map = nullptr;
    int Index = -1;
  };

  TMapWorkspace(TProgramContext& Context, TRichEdit* RichEdit);
  ~TMapWorkspace();
  TMapWorkspace(const TMapWorkspace&) = delete;
  TMapWorkspace& operator=(const TMapWorkspace&) = delete;

  const std::vector<std::unique_ptr<TMap>>& Maps() const { return FMaps; }
  int Count() const { return int(FMaps.size()); }
  TMap* At(int Index) const;
  int IndexOf(const TMap* Map) const;
  TMap* Current() const { return FCurrent; }
  int CurrentIndex() const { return IndexOf(FCurrent); }
  void SetCurrent(int Index);

  // A new map, appended (not made current). An empty Name names it "Map"/40 followed by the
  // next count of unnamed maps.
  TMap* NewMap(bool WithUndo, const QString& Name);
  // The untitled map of a new session: named after the first count, marked First so that the
  // first map opened replaces it while it is untouched.
  TMap* NewStartMap();
  // The map open under Path, or Path's map loaded and appended (then also a recent file).
  TOpenResult Open(const QString& Path, TViewMode ViewMode);
  // The map given back as a new, unsaved map: recovered copies are not files to reopen.
  void MarkRecovered(TMap* Map);

  // Whether saving Map needs a file name from the user (it never had one of its own).
  static bool NeedsFileName(const TMap* Map);
  // The name proposed in the save dialog (the map's name, made from its content when it has
  // none of its own yet).
  static QString ProposedFileName(TMap* Map);
  // The file a name chosen in the save dialog stands for: the ".nw" added, a pasted second
  // drive dropped. The save dialog opens in that folder next time.
  QString ChosenSavePath(const QString& Chosen);
  // Saves Map under Path, which becomes its file and name; a recent file. False when the file
  // could not be written (the map keeps its old file).
  bool SaveAs(TMap* Map, const QString& Path);
  // Saves Map under its own file.
  bool Save(TMap* Map);

  // Removes the map at Index (see the events). The current map becomes null when it was it.
  void RemoveAt(int Index);
  // The untouched start-up map first in a list of several maps: its index (0), else -1.
  int UntouchedStartMap() const;

  // ---- Autosave and recovery ----
  QString AutoSaveName(int Index) const;
  // Writes every map as an autosave file (see the contract). False when one was not written.
  bool AutoSaveAll();
  // Writes every modified map as an autosave file, for an end the user did not ask for.
  void EmergencyAutoSave();
  // Deletes every autosave file of the user that is not kept for a later decision.
  void ClearAutoSaves();
  // The autosave files of an abnormal end, to be offered to the user.
  QStringList RecoveryFiles() const;
  // Files the user has not decided on (or that could not be opened) stay for the next start.
  void KeepForLater(const QStringList& Files);
  // The user recovered Files: they are no recent files; this session's autosaves go after the
  // ones kept.
  void RecoveryDone(const QStringList& Files);

  // ---- Recent files (the options' list, at most ten) ----
  const QStringList& RecentFiles() const;
  // Path moves (or goes) to the top.
  void AddRecentFile(const QString& Path);

  // ---- Events ----
  std::function<void(TMap& Map)> OnMapMade;
  std::function<void(int Index)> OnAdded;
  std::function<void(TMap* Map)> OnRemoving;
  std::function<void(int Index)> OnRemoved;
  // A map's name changed (saved under a new file).
  std::function<void(int Index)> OnRenamed;
  std::function<void()> OnRecentFilesChanged;

  // Two names of one file: surrounding blanks, "." and ".." steps and links do not count.
  // Letter case does: "Map.nw" and "map.nw" are two files here.
  static bool SamePath(const QString& A, const QString& B);

private:
  int Append(std::unique_ptr<TMap> Map);
  void StartAutoSavesAfterKept();

  TProgramContext& FContext;
  TRichEdit* FRichEdit;
  std::vector<std::unique_ptr<TMap>> FMaps;
  TMap* FCurrent = nullptr;
  int FMapCount = 1;
  QSet<QString> FKeptAutoSaves; // offered autosaves the user has not decided on yet
  int FAutoSaveBase = 0;        // this session's autosaves start after the kept ones
};
