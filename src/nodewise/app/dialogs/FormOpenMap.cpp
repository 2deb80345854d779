/*
 * Lets the user pick a map file. One file-system model lists only folders for the tree; the other
 * lists the current folder's files through the chosen filter. Picking a folder calls SetFolder.
 * Picking a file calls FileSelected, which fills the name field and draws a preview from a
 * temporary TMap. FileName then joins the name with FFolder. Folders load in the background, so
 * RevealFolder runs on show and again whenever a folder on the way to FFolder has loaded.
 */
#include "FormOpenMap.h"

#include "TCanvas.h"
#include "TMap.h"
#include "TRichEdit.h"
#include "TSQLocale.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QRegularExpression>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The patterns of one filter entry: "Maps (*.nw *.NW)" gives *.nw and *.NW.
QStringList PatternsOf(const QString& Entry) {
  // Takes the text between the first parentheses; an entry without them is split whole, so
  // "*.nw;*.NW" also gives *.nw and *.NW.
  static const QRegularExpression inParens(QStringLiteral("\\(([^)]*)\\)"));
  const QRegularExpressionMatch m = inParens.match(Entry);
  const QString list = m.hasMatch() ? m.captured(1) : Entry;
  return list.split(QRegularExpression(QStringLiteral("[\\s;]+")), Qt::SkipEmptyParts);
}

} // namespace

TFormOpenMap::TFormOpenMap(const TSQLocale& Loc, QWidget* Parent)
    : TOkCancelDialog(Loc, QStringLiteral("TFormOpenMap"), Parent),
      FRichEdit(std::make_unique<TRichEdit>()) {

  FDirs = new QFileSystemModel(this);
  FDirs->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  FDirs->setRootPath(QDir::rootPath());
  FFiles = new QFileSystemModel(this);
  FFiles->setFilter(QDir::Files);
  // Files that fail the filter are hidden instead of shown greyed out.
  FFiles->setNameFilterDisables(false);

  auto* treeGroup = new QGroupBox(Loc.GetString(u"Dialogs"_s, u"1"_s), this);
  FolderTree = new QTreeView(treeGroup);
  FolderTree->setObjectName(QStringLiteral("FolderTree"));
  FolderTree->setModel(FDirs);
  // Only the name column stays, so the tree shows folder names alone.
  for (int c = 1; c < FDirs->columnCount(); ++c)
    FolderTree->hideColumn(c);
  FolderTree->setHeaderHidden(true);
  (new QVBoxLayout(treeGroup))->addWidget(FolderTree);

  auto* fileGroup = new QGroupBox(Loc.GetString(u"Dialogs"_s, u"2"_s), this);
  FileList = new QListView(fileGroup);
  FileList->setObjectName(QStringLiteral("FileList"));
  FileList->setModel(FFiles);
  (new QVBoxLayout(fileGroup))->addWidget(FileList);

  auto* previewGroup = new QGroupBox(Loc.GetString(u"Dialogs"_s, u"3"_s), this);
  ImagePreview = new QLabel(previewGroup);
  ImagePreview->setObjectName(QStringLiteral("ImagePreview"));
  ImagePreview->setFixedSize(PreviewSize);
  ImagePreview->setAlignment(Qt::AlignCenter);
  (new QVBoxLayout(previewGroup))->addWidget(ImagePreview);

  EditFileName = new QLineEdit(this);
  EditFileName->setObjectName(QStringLiteral("EditFileName"));
  ComboFilter = new QComboBox(this);
  ComboFilter->setObjectName(QStringLiteral("ComboFilter"));

  auto* fields = new QGridLayout;
  auto* nameLabel = new QLabel(Loc.GetString(u"Dialogs"_s, u"4"_s), this);
  nameLabel->setBuddy(EditFileName);
  fields->addWidget(nameLabel, 0, 0);
  fields->addWidget(EditFileName, 0, 1);
  auto* typeLabel = new QLabel(Loc.GetString(u"Dialogs"_s, u"5"_s), this);
  typeLabel->setBuddy(ComboFilter);
  fields->addWidget(typeLabel, 1, 0);
  fields->addWidget(ComboFilter, 1, 1);

  auto* top = new QHBoxLayout;
  top->addWidget(treeGroup, 1);
  top->addWidget(fileGroup, 1);
  top->addWidget(previewGroup, 0);
  Body()->addLayout(top, 1);
  Body()->addLayout(fields);
  AddButtonRow(QStringLiteral("btnOpen"), true, Loc.GetString(u"Dialogs"_s, u"6"_s),
               Loc.GetString(u"Dialogs"_s, u"7"_s));
  resize(940, 480);

  connect(FolderTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& index) {
            if (index.isValid())
              SetFolder(FDirs->filePath(index));
          });
  connect(FileList->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& index) {
            if (index.isValid())
              FileSelected(FFiles->filePath(index));
          });
  connect(FileList, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) {
      FileSelected(FFiles->filePath(index));
      accept();
    }
  });
  // A new file type replaces the file model's name filters with the patterns SetFilter stored as
  // item data.
  connect(ComboFilter, &QComboBox::currentIndexChanged, this, &TFormOpenMap::ApplyFilter);
  // Only the folders on the way to the current one: a folder the user opens elsewhere must not
  // make the tree jump back.
  connect(FDirs, &QFileSystemModel::directoryLoaded, this, [this](const QString& Loaded) {
    const QString loaded = QDir::cleanPath(Loaded);
    // A loaded folder counts when it equals FFolder or is a prefix ending at a separator. "/home"
    // matches "/home/user/maps", but "/home/us" does not. The root "/" already ends in one.
    if (FFolder == loaded ||
        FFolder.startsWith(loaded == QLatin1String("/") ? loaded : loaded + QLatin1Char('/')))
      RevealFolder();
  });
}

void TFormOpenMap::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // Repeated after the window is shown, once the tree exists on screen.
  RevealFolder();
}

void TFormOpenMap::RevealFolder() {
  if (FFolder.isEmpty())
    return;
  const QModelIndex dirIndex = FDirs->index(FFolder);
  // An invalid index means the folder is not loaded yet; the directoryLoaded handler calls this
  // again later.
  if (!dirIndex.isValid())
    return;
  for (QModelIndex i = dirIndex.parent(); i.isValid(); i = i.parent())
    FolderTree->expand(i);
  // Set only when it differs, because setting it fires currentChanged, which calls SetFolder.
  if (FolderTree->currentIndex() != dirIndex)
    FolderTree->setCurrentIndex(dirIndex);
  FolderTree->scrollTo(dirIndex, QAbstractItemView::PositionAtCenter);
}

TFormOpenMap::~TFormOpenMap() = default;

void TFormOpenMap::SetFilter(const QString& Filter) {
  ComboFilter->clear();
  for (const QString& entry : Filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts))
    ComboFilter->addItem(entry, PatternsOf(entry));
  ApplyFilter();
}

void TFormOpenMap::ApplyFilter() {
  FFiles->setNameFilters(ComboFilter->currentData().toStringList());
}

void TFormOpenMap::SetFolder(const QString& Folder) {
  const QString folder = QDir::cleanPath(Folder);
  // The same folder again returns at once, which also ends the round trip through RevealFolder and
  // currentChanged.
  if (folder == FFolder)
    return;
  FFolder = folder;
  RevealFolder();
  // setRootPath starts loading the folder and returns its index, which becomes the list's root.
  FileList->setRootIndex(FFiles->setRootPath(folder));
}

void TFormOpenMap::FileSelected(const QString& Path) {
  const QFileInfo info(Path);
  // FFolder follows the file, so FileName joins a relative name with that file's folder.
  FFolder = info.absolutePath();
  EditFileName->setText(info.fileName());
  // The same path again keeps the last preview instead of reloading the map.
  if (Path != FLastPreviewed) {
    FLastPreviewed = Path;
    BuildPreview(Path);
  }
}

void TFormOpenMap::BuildPreview(const QString& Path) {
  FPreview = QImage();
  TMap map(false, FRichEdit.get());
  // A map that fails to load or is empty leaves Preview null and hides the picture area.
  if (!map.LoadMapFile(Path).Ok() || map.IsEmpty()) {
    ImagePreview->clear();
    ImagePreview->hide();
    return;
  }
  const QSize box = PreviewSize;
  TArea e;
  map.GetMaxExtent(e);
  // A page of the map's proportions fitted into the box less 20 pixels, centred.
  const double ew = std::max(1, e.x2 - e.x1), eh = std::max(1, e.y2 - e.y1);
  int w, h;
  // Each extent is at least 1. The longer side gets the box less 20 and the other follows the
  // proportion, clamped if it overflows. In 300 by 220, an extent of 400 by 100 gives 280 by 70,
  // and 100 by 400 gives 50 by 200.
  if (ew > eh) {
    w = box.width() - 20;
    h = std::max(1, int(w * eh / ew));
    if (h > box.height() - 20) {
      h = box.height() - 20;
      w = std::max(1, int(h * ew / eh));
    }
  } else {
    h = box.height() - 20;
    w = std::max(1, int(h * ew / eh));
    if (w > box.width() - 20) {
      w = box.width() - 20;
      h = std::max(1, int(w * eh / ew));
    }
  }
  // The page is centred plus 3 pixels right and down: for 280 by 70 it starts at 13, 78.
  const int left = box.width() / 2 - w / 2 + 3, top = box.height() / 2 - h / 2 + 3;

  QImage page(w, h, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    // The zoom fits the map into the page less 10 pixels; the braces end the canvas before the
    // page is drawn into the bitmap.
    map.SetBestZoom(QRect(0, 0, std::max(1, w - 10), std::max(1, h - 10)), false);
    TCanvas canvas(&page);
    map.PaintDirect(&canvas, QRect(0, 0, w, h), true, false);
  }
  QImage bitmap(box, QImage::Format_RGB32);
  bitmap.fill(QColor(0xc0, 0xc0, 0xc0));
  QPainter p(&bitmap);
  // A grey rectangle 3 pixels below and right of the page forms a shadow, and a one-pixel black
  // frame outlines the page.
  p.fillRect(QRect(left + 3, top + 3, w, h), QColor(0x80, 0x80, 0x80));
  p.drawImage(left, top, page);
  p.setPen(Qt::black);
  p.drawRect(QRect(left, top, w - 1, h - 1));
  p.end();
  FPreview = bitmap;
  ImagePreview->setPixmap(QPixmap::fromImage(bitmap));
  ImagePreview->show();
}

void TFormOpenMap::accept() {
  // A blank or whitespace-only name keeps the dialog open, so FileName is not empty after Open.
  if (EditFileName->text().trimmed().isEmpty())
    return;
  TOkCancelDialog::accept();
}

QString TFormOpenMap::FileName() const {
  const QString name = EditFileName->text().trimmed();
  if (name.isEmpty())
    return {};
  // An absolute name is used as typed; a relative one is joined with FFolder.
  if (QFileInfo(name).isAbsolute())
    return name;
  return QDir(FFolder).filePath(name);
}
