#pragma once

// The picture strip of the main window's left panel: the category combo with its buttons, the
// search field with its delay timer, the magic button that searches the titles of the selected
// nodes, and the thumbnails of the pictures found, two to a row. A thumbnail under the pointer is
// previewed larger beside the strip; a click hands the picture to the window, a right press
// offers to modify or delete it.
//
// The strip knows the library and nothing of maps: the window answers its questions (is a node
// selected, the words of the selected titles) and takes its events.

#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QMenu;
class QScrollArea;
class QTimer;
class QToolButton;
class TCategories;
class TClipart;
class TSQLocale;
class TFormClipPre;
class TStripImages;

class TImageStrip : public QWidget {
  Q_OBJECT
public:
  // Texts: the captions and messages; PersonalImagesDir: the user's own pictures, offered
  // beside the library's.
  TImageStrip(const TSQLocale& Texts, TClipart& Clipart, TCategories& Categories,
              const QString& PersonalImagesDir, QWidget* Parent = nullptr);
  ~TImageStrip() override;

  // ---- What the window gives ----

  // The keywords of the selected nodes' titles, or nothing when no node is selected.
  std::function<std::optional<QStringList>()> SelectedKeywords;
  // Words never searched for in titles (upper-cased).
  QStringList IgnoredWords;
  // Whether searches also find words that only begin with the word searched for (the user's
  // option); unset: whole words only.
  std::function<bool()> WideSearch;
  // Told when the user clicks a picture (its library path).
  std::function<void(const QString& Image)> OnImageClicked;
  // Told with the name of the picture under the pointer (Category false) or of the category
  // chosen (Category true), for speak mode; unset: nothing is spoken.
  std::function<void(const QString& Text, bool Category)> OnSpeak;
  // Opens the save-in-library window for an existing picture; true when it was saved.
  std::function<bool(const QString& Image)> OnModifyImage;

  // ---- Commands ----

  // Fills the category combo (search results, personal pictures, then the archive's categories
  // sorted by their shown names) and selects the first category when there is one.
  void FillCategories();
  // Builds the strip again for the selected entry.
  void Refresh();
  // The typed search (search field), at once.
  void SearchTyped();
  // The magic button: the titles of the selected nodes.
  void SearchSelection();
  void SelectPersonal();
  void SelectPreviousCategory();
  void SelectNextCategory();
  void HidePreview();
  // Deletes a personal picture after asking; true when it was deleted.
  bool DeleteImage(const QString& Image);

  // ---- State ----

  // The thumbnail of picture Index, read when first asked for.
  const QPixmap& Thumbnail(int Index);
  // Reads every thumbnail now (the strip reads them as they come into view).
  void LoadAllThumbnails();

  const QStringList& ImagesNames() const { return FImagesNames; }
  int CurrentImage() const { return FCurrentImage; }
  // Where picture Index lies on the images widget.
  QRect ImageRect(int Index) const;
  QWidget* ImagesWidget() const;
  QComboBox* CategoryCombo() const { return FCombo; }
  QLineEdit* SearchField() const { return FSearch; }
  QTimer* SearchTimer() const { return FSearchTimer; }
  TFormClipPre* Preview() const { return FPreview; }
  QMenu* ImagePopup() const { return FPopup; }

  // Geometry of the strip in logical pixels: the thumbnails are half again as large as the
  // classic 24 pixels, drawn from 48-pixel thumbnails so that they stay sharp on dense screens.
  static constexpr int Margin = 9;
  static constexpr int ImageSide = 36;
  static constexpr int FrameSide = ImageSide + 6;
  static constexpr int Pitch = FrameSide + 3;
  static constexpr int StripWidth = 2 * Margin + 2 * Pitch;

  // Search results, personal pictures, and the first archive category in the combo.
  static constexpr int SearchEntry = 0;
  static constexpr int PersonalEntry = 1;

protected:
  void changeEvent(QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  const TSQLocale& Loc;
  QString PersonalImagesDir;
  friend class TStripImages;
  void LocalizeUI();
  void FillImages();
  void AddFolder(const QString& Folder);
  void HoverImage(int Index);
  void ClickImage(int Index);
  void PopupImage(int Index, const QPoint& GlobalPos);
  void RunSearch();

  TClipart& FClipart;
  TCategories& FCategories;
  QStringList FImagesNames;
  std::vector<QPixmap> FThumbs;
  std::vector<bool> FThumbLoaded;
  int FCurrentImage = -1;
  int FSearchSource = 0;
  QString FClickedImage;
  QString FLastImageHint;

  QComboBox* FCombo = nullptr;
  QLineEdit* FSearch = nullptr;
  QToolButton* FPrevious = nullptr;
  QToolButton* FNext = nullptr;
  QToolButton* FPersonal = nullptr;
  QToolButton* FMagic = nullptr;
  QScrollArea* FScroll = nullptr;
  TStripImages* FImages = nullptr;
  QTimer* FSearchTimer = nullptr;
  TFormClipPre* FPreview = nullptr;
  QMenu* FPopup = nullptr;
  QWidget* FWatchedWindow = nullptr;
  QAction* FModify = nullptr;
  QAction* FDelete = nullptr;
};
