#pragma once

// The map-opening window: a folder tree, the map files of the chosen folder, a file-name field,
// the file types, and a preview of the selected map.

#include "OkCancelDialog.h"

#include <memory>

class TSQLocale;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListView;
class QTreeView;
class TMap;
class TRichEdit;

class TFormOpenMap : public TOkCancelDialog {
  Q_OBJECT
public:
  explicit TFormOpenMap(const TSQLocale& Loc, QWidget* Parent = nullptr);
  ~TFormOpenMap() override;

  // Closes the window with the file named; without a name it stays open.
  void accept() override;

  // A filter such as "Maps (*.nw *.NW)"; several separated by ";;".
  void SetFilter(const QString& Filter);
  void SetFolder(const QString& Folder);
  QString Folder() const { return FFolder; }
  // The chosen map (folder and file name) after Open.
  QString FileName() const;

  // The preview of the last file shown (null when it could not be read).
  const QImage& Preview() const { return FPreview; }

  static constexpr QSize PreviewSize{300, 220};

protected:
  void showEvent(QShowEvent* Event) override;

private:
  // Opens the folder tree down to the current folder and selects it; the folders load in the
  // background, so this runs again as they arrive.
  void RevealFolder();
  void FileSelected(const QString& Path);
  void BuildPreview(const QString& Path);
  void ApplyFilter();

  QTreeView* FolderTree;
  QListView* FileList;
  QLineEdit* EditFileName;
  QComboBox* ComboFilter;
  QLabel* ImagePreview;
  QFileSystemModel* FDirs;
  QFileSystemModel* FFiles;
  QString FFolder;
  QString FLastPreviewed;
  QImage FPreview;
  std::unique_ptr<TRichEdit> FRichEdit;
};
