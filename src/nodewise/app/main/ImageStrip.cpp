/*
 * Implements the picture strip: a category combo whose first two entries, search and personal,
 * precede the sorted categories, navigation buttons, a search line with a keyword button, and a
 * scroll area whose TStripImages widget paints thumbnails in two columns. Every change of combo
 * index calls Refresh, which rebuilds FImagesNames through FillImages, resets the lazy thumbnail
 * cache and scrolls to the top. TStripImages paints from that list and forwards pointer events to
 * HoverImage, ClickImage and PopupImage. The host supplies behaviour through function members,
 * each checked before it is called, and FSearchSource tells FillImages whether a search uses the
 * typed text (0) or the selection's keywords (1).
 */
#include "ImageStrip.h"

#include "AppIcons.h"
#include "ClipartSearch.h"
#include "FormClipPre.h"
#include "MsgUnit.h"
#include "SaveInLibrary.h"
#include "TCategories.h"
#include "TClipart.h"
#include "TSQLocale.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

// The thumbnails, drawn on one widget: a hundred pictures paint and scroll as one control.
class TStripImages : public QWidget {
public:
  // Mouse tracking delivers moves without a pressed button, which drives the hover preview; the
  // widget is opaque because paintEvent fills its whole dirty rectangle.
  explicit TStripImages(TImageStrip* Strip) : QWidget(Strip), FStrip(Strip) {
    setObjectName(QStringLiteral("StripImages"));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

  // The hit area is each picture grown by 3 pixels on every side; the scan returns the first match
  // and -1 for a point between pictures.
  int IndexAt(const QPoint& Pos) const {
    for (int i = 0; i < int(FStrip->FImagesNames.size()); ++i)
      if (FStrip->ImageRect(i).adjusted(-3, -3, 3, 3).contains(Pos))
        return i;
    return -1;
  }

  // The background grows with the rows and never ends above the visible bottom.
  void AdjustHeight(int Visible) {
    // Two pictures per row, rounded up: 5 pictures give 3 rows and a height of Margin plus 3 times
    // Pitch.
    const int rows = (int(FStrip->FImagesNames.size()) + 1) / 2;
    const int backHeight = TImageStrip::Margin + TImageStrip::Pitch * rows;
    // Never shorter than the visible height, so the white background always fills the viewport.
    setFixedSize(TImageStrip::StripWidth, std::max(backHeight, Visible));
  }

protected:
  void paintEvent(QPaintEvent* Event) override {
    QPainter p(this);
    p.fillRect(Event->rect(), Qt::white);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < int(FStrip->FImagesNames.size()); ++i) {
      const QRect r = FStrip->ImageRect(i);
      // Pictures whose rectangle plus the 4-pixel highlight misses the dirty region are skipped,
      // so Thumbnail loads only what is actually painted.
      if (!r.adjusted(-4, -4, 4, 4).intersects(Event->rect()))
        continue;
      const QPixmap& thumb = FStrip->Thumbnail(i);
      if (!thumb.isNull()) {
        // The thumbnail is scaled to fit r with its aspect kept and centred, so a wide picture
        // half as tall as r is drawn with equal bands above and below.
        QSizeF size = thumb.deviceIndependentSize();
        size.scale(r.size(), Qt::KeepAspectRatio);
        const QRectF target(r.x() + (r.width() - size.width()) / 2,
                            r.y() + (r.height() - size.height()) / 2, size.width(), size.height());
        p.drawPixmap(target, thumb, thumb.rect());
      }
      // The hovered picture gets a 2-pixel orange frame just outside its rectangle.
      if (i == FStrip->FCurrentImage) {
        p.setPen(QPen(QColor(255, 140, 0), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(r).adjusted(-2, -2, 2, 2));
      }
    }
  }
  void mouseMoveEvent(QMouseEvent* Event) override {
    FStrip->HoverImage(IndexAt(Event->position().toPoint()));
  }
  void leaveEvent(QEvent*) override { FStrip->HoverImage(-1); }
  void mousePressEvent(QMouseEvent* Event) override {
    const int index = IndexAt(Event->position().toPoint());
    if (index < 0)
      return;
    // A right press opens the pop-up at once, while a left click acts on release, on whatever
    // picture the pointer is over then.
    if (Event->button() == Qt::RightButton)
      FStrip->PopupImage(index, Event->globalPosition().toPoint());
  }
  void mouseReleaseEvent(QMouseEvent* Event) override {
    const int index = IndexAt(Event->position().toPoint());
    if (index >= 0 && Event->button() == Qt::LeftButton)
      FStrip->ClickImage(index);
  }

private:
  TImageStrip* FStrip;
};

namespace {

QToolButton* StripButton(QWidget* Parent, const char* Name, const char* Icon) {
  auto* b = new QToolButton(Parent);
  b->setObjectName(QLatin1String(Name));
  b->setIcon(AppIcon(QLatin1String(Icon)));
  b->setIconSize(QSize(22, 22));
  b->setAutoRaise(true);
  // No focus policy, so a press on a strip button leaves keyboard focus where it was.
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// Picture files of a personal folder, in the order of the extensions searched.
const char* const PersonalExtensions[] = {"svg", "wmf", "png", "jpg", "gif", "bmp", "jpeg"};

} // namespace

TImageStrip::TImageStrip(const TSQLocale& Texts, TClipart& Clipart, TCategories& Categories,
                         const QString& PersonalImagesDir, QWidget* Parent)
    : QWidget(Parent), Loc(Texts), PersonalImagesDir(PersonalImagesDir), FClipart(Clipart),
      FCategories(Categories) {
  setObjectName(QStringLiteral("ImageStrip"));
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(3);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(0);
  FPrevious = StripButton(this, "ButtonPrevCategory", "go-previous");
  FNext = StripButton(this, "ButtonNextCategory", "go-next");
  FPersonal = StripButton(this, "ButtonPersonal", "folder-pictures");
  buttons->addWidget(FPrevious);
  buttons->addWidget(FNext);
  buttons->addStretch(1);
  buttons->addWidget(FPersonal);
  box->addLayout(buttons);
  connect(FPrevious, &QToolButton::clicked, this, &TImageStrip::SelectPreviousCategory);
  connect(FNext, &QToolButton::clicked, this, &TImageStrip::SelectNextCategory);
  connect(FPersonal, &QToolButton::clicked, this, &TImageStrip::SelectPersonal);

  FCombo = new QComboBox(this);
  FCombo->setObjectName(QStringLiteral("ComboCategories"));
  FCombo->setMaxVisibleItems(20);
  FCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  FCombo->view()->setMinimumWidth(220);
  box->addWidget(FCombo);
  // activated fires only for a user's choice, so only chosen categories are spoken.
  connect(FCombo, &QComboBox::activated, this, [this](int) {
    if (OnSpeak)
      OnSpeak(FCombo->currentText(), true);
  });
  // currentIndexChanged fires for any change, including setCurrentIndex calls made in code, so
  // every index change refreshes the listing.
  connect(FCombo, &QComboBox::currentIndexChanged, this, [this](int) { Refresh(); });

  auto* searchRow = new QHBoxLayout();
  searchRow->setSpacing(2);
  FSearch = new QLineEdit(this);
  FSearch->setObjectName(QStringLiteral("EditSearch"));
  FSearch->setClearButtonEnabled(true);
  FMagic = StripButton(this, "ButtonMagic", "tools-wizard");
  searchRow->addWidget(FSearch, 1);
  searchRow->addWidget(FMagic);
  box->addLayout(searchRow);
  connect(FMagic, &QToolButton::clicked, this, &TImageStrip::SearchSelection);

  FSearchTimer = new QTimer(this);
  FSearchTimer->setObjectName(QStringLiteral("SearchTimer"));
  FSearchTimer->setSingleShot(true);
  // A search starts one second after the last edit.
  FSearchTimer->setInterval(1000);
  connect(FSearchTimer, &QTimer::timeout, this, &TImageStrip::SearchTyped);
  // Short words would match half the library: they are searched only when the user asks.
  connect(FSearch, &QLineEdit::returnPressed, this, &TImageStrip::SearchTyped);
  // textEdited reports only user edits. Three or more non-blank characters restart the timer, and
  // fewer stop a pending search: "ca" waits for Enter, while "cat" searches a second after the
  // last key.
  connect(FSearch, &QLineEdit::textEdited, this, [this](const QString& Text) {
    if (Text.trimmed().size() > 2)
      FSearchTimer->start();
    else
      FSearchTimer->stop();
  });

  FScroll = new QScrollArea(this);
  FScroll->setObjectName(QStringLiteral("ScrollImages"));
  FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FScroll->setFrameShape(QFrame::StyledPanel);
  FImages = new TStripImages(this);
  FScroll->setWidget(FImages);
  // The images widget keeps the size AdjustHeight sets; the scroll area is fixed to the strip
  // width plus the scroll bar and 2 pixels.
  FScroll->setWidgetResizable(false);
  FScroll->setFixedWidth(StripWidth + FScroll->verticalScrollBar()->sizeHint().width() + 2);
  box->addWidget(FScroll, 1);
  // The background follows the visible height once the layout has settled after a resize.
  auto* shapesTimer = new QTimer(this);
  shapesTimer->setSingleShot(true);
  // The single-shot timer defers the adjustment until after the resize is handled, and repeated
  // resizes restart it so only one adjustment runs.
  shapesTimer->setInterval(1);
  connect(shapesTimer, &QTimer::timeout, this,
          [this] { FImages->AdjustHeight(FScroll->viewport()->height()); });
  class TResizeWatch : public QObject {
  public:
    TResizeWatch(QTimer* Timer, QObject* Parent) : QObject(Parent), FTimer(Timer) {}
    // Only starts the timer; returning false lets every event reach the viewport.
    bool eventFilter(QObject*, QEvent* Event) override {
      if (Event->type() == QEvent::Resize)
        FTimer->start();
      return false;
    }
    QTimer* FTimer;
  };
  // Parented to the strip, so the filter is destroyed with it.
  FScroll->viewport()->installEventFilter(new TResizeWatch(shapesTimer, this));

  FPreview = new TFormClipPre(this);
  FPreview->hide();

  FPopup = new QMenu(this);
  FPopup->setObjectName(QStringLiteral("PopupImage"));
  FModify = FPopup->addAction(QString());
  FModify->setObjectName(QStringLiteral("ImgModify"));
  FDelete = FPopup->addAction(AppIcon(QStringLiteral("edit-delete")), QString());
  FDelete->setObjectName(QStringLiteral("ImgDelete"));
  connect(FDelete, &QAction::triggered, this, [this] { DeleteImage(FClickedImage); });
  connect(FModify, &QAction::triggered, this, [this] {
    if (!OnModifyImage || FClickedImage.isEmpty())
      return;
    const bool saved = OnModifyImage(FClickedImage);
    // After a successful save the listing is reread, except when it shows search results.
    if (saved && FCombo->currentIndex() != SearchEntry)
      Refresh();
  });

  // FModify gets no text here; PopupImage sets it for each picture.
  LocalizeUI();
}

TImageStrip::~TImageStrip() = default;

void TImageStrip::LocalizeUI() {
  FPrevious->setToolTip(Loc.GetString(u"Hint"_s, u"24"_s));
  FNext->setToolTip(Loc.GetString(u"Hint"_s, u"25"_s));
  FMagic->setToolTip(Loc.GetString(u"Hint"_s, u"26"_s));
  FPersonal->setToolTip(Loc.GetString(u"Hint"_s, u"27"_s));
  FSearch->setPlaceholderText(Loc.GetString(u"Hint"_s, u"108"_s));
  FSearch->setToolTip(Loc.GetString(u"Hint"_s, u"109"_s));
  FDelete->setText(Loc.GetString(u"PopUp"_s, u"15"_s));
}

void TImageStrip::showEvent(QShowEvent* Event) {
  // The top-level window is looked up at the first show and watched from then on.
  if (!FWatchedWindow) {
    FWatchedWindow = window();
    FWatchedWindow->installEventFilter(this);
  }
  QWidget::showEvent(Event);
}

bool TImageStrip::eventFilter(QObject* Watched, QEvent* Event) {
  // The pop-up belongs to the pointer's visit of the strip; anything else the window does
  // (activation, a move, a dialog) leaves it behind.
  if (Watched == FWatchedWindow &&
      (Event->type() == QEvent::WindowActivate || Event->type() == QEvent::WindowDeactivate ||
       Event->type() == QEvent::Move || Event->type() == QEvent::Hide))
    HidePreview();
  // The base result is returned, so the window still receives every event it is watched for.
  return QWidget::eventFilter(Watched, Event);
}

void TImageStrip::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::EnabledChange && !isEnabled())
    HidePreview();
  QWidget::changeEvent(Event);
}

// Index 5 gives column 1 and row 2, so its rectangle starts at Margin+3+Pitch across and
// Margin+3+2*Pitch down; the 3-pixel inset matches the hit margin in IndexAt.
QRect TImageStrip::ImageRect(int Index) const {
  const int column = Index % 2;
  const int row = Index / 2;
  return QRect(Margin + 3 + column * Pitch, Margin + 3 + row * Pitch, ImageSide, ImageSide);
}

QWidget* TImageStrip::ImagesWidget() const {
  return FImages;
}

void TImageStrip::FillCategories() {
  // Blocked so that clearing and filling do not refresh once per item; a single Refresh runs at
  // the end.
  const QSignalBlocker block(FCombo);
  FCombo->clear();
  FCombo->addItem(AppIcon(QStringLiteral("edit-find")), Loc.GetString(u"Dir"_s, u"5"_s));
  FCombo->addItem(AppIcon(QStringLiteral("folder-pictures")), Loc.GetString(u"Dir"_s, u"4"_s));
  struct TEntry {
    QString Caption, Name;
  };
  std::vector<TEntry> categories;
  // Each entry keeps the caption to show and the name stored as item data, which FillImages reads.
  for (int i = 0; i < FClipart.Count(); ++i)
    categories.push_back(
        {FClipart.CategoryCaption(FClipart.CategoryName(i)), FClipart.CategoryName(i)});
  std::sort(categories.begin(), categories.end(), [](const TEntry& a, const TEntry& b) {
    return QString::localeAwareCompare(a.Caption, b.Caption) < 0;
  });
  for (const TEntry& c : categories)
    FCombo->addItem(c.Caption, c.Name);
  // With at least one category the first category opens, otherwise the search entry; since signals
  // are blocked, Refresh is called explicitly.
  FCombo->setCurrentIndex(FCombo->count() < 3 ? 0 : 2);
  Refresh();
}

void TImageStrip::SelectPreviousCategory() {
  // The index change itself triggers Refresh through currentIndexChanged.
  if (FCombo->currentIndex() > 0)
    FCombo->setCurrentIndex(FCombo->currentIndex() - 1);
}

void TImageStrip::SelectNextCategory() {
  if (FCombo->currentIndex() + 1 < FCombo->count())
    FCombo->setCurrentIndex(FCombo->currentIndex() + 1);
}

void TImageStrip::SelectPersonal() {
  // setCurrentIndex emits nothing when the entry is already current, so Refresh is called directly
  // to reread the listing.
  if (FCombo->currentIndex() == PersonalEntry)
    Refresh();
  else
    FCombo->setCurrentIndex(PersonalEntry);
}

void TImageStrip::RunSearch() {
  if (FCombo->currentIndex() == SearchEntry)
    Refresh();
  else
    FCombo->setCurrentIndex(SearchEntry);
}

void TImageStrip::SearchTyped() {
  FSearchTimer->stop();
  // 0 makes FillImages search the typed text.
  FSearchSource = 0;
  RunSearch();
}

void TImageStrip::SearchSelection() {
  const std::optional<QStringList> keywords =
      SelectedKeywords ? SelectedKeywords() : std::optional<QStringList>();
  if (!keywords) {
    ShowMessage(Loc, miExclamation, mbOk, msg::SelectNodeForPictures, QString(), window());
    return;
  }
  FSearchTimer->stop();
  // FSearchSource is 1 only while RunSearch runs, because Refresh and so FillImages run
  // synchronously inside it; it is reset at once afterwards.
  FSearchSource = 1;
  RunSearch();
  FSearchSource = 0;
}

void TImageStrip::HidePreview() {
  FPreview->hide();
}

void TImageStrip::AddFolder(const QString& Folder) {
  const QDir dir(Folder);
  // A missing folder adds nothing.
  if (!dir.exists())
    return;
  QStringList found;
  for (const char* ext : PersonalExtensions) {
    // Without QDir::CaseSensitive the pattern matches the extension in any case.
    const QStringList files = dir.entryList(QStringList{QStringLiteral("*.") + QLatin1String(ext)},
                                            QDir::Files | QDir::Readable, QDir::Name);
    // Files are grouped by the extension order and sorted by name inside each group, so b.svg
    // comes before a.png; a path already found is not added twice.
    for (const QString& f : files) {
      const QString path = dir.filePath(f);
      if (!found.contains(path))
        found.append(path);
    }
  }
  FImagesNames.append(found);
}

void TImageStrip::FillImages() {
  FImagesNames.clear();
  const int entry = FCombo->currentIndex();
  // A keyword search also clears the search line. If the selection is gone by now, value_or gives
  // an empty word list.
  if (entry == SearchEntry || FSearchSource == 1) {
    QStringList words;
    if (FSearchSource == 1) {
      FSearch->clear();
      words = SelectedKeywords ? SelectedKeywords().value_or(QStringList()) : QStringList();
    } else {
      // The typed text goes in as one entry, and dividing it into words is left to SearchImages.
      words = QStringList{FSearch->text()};
    }
    FImagesNames = SearchImages(FCategories, FClipart, words, IgnoredWords,
                                TSearchOptions{FSearchSource, WideSearch && WideSearch()});
    return;
  }
  if (entry == PersonalEntry) {
    AddFolder(PersonalImagesDir);
  } else if (entry > PersonalEntry) {
    const QString category = FCombo->itemData(entry).toString();
    // A personal subfolder named after the category is read only if the name passes
    // IsValidLibraryName. Its pictures come first, then the built-in ones sorted without regard to
    // case; an unknown category lists personal pictures only.
    if (IsValidLibraryName(category))
      AddFolder(QDir(PersonalImagesDir).filePath(category));
    if (const auto* images = FClipart.GetCatList(category)) {
      QStringList builtIn;
      for (const TClipartEntry& e : *images)
        builtIn.append(FClipart.BuiltInPath(category, e.Name));
      builtIn.sort(Qt::CaseInsensitive);
      FImagesNames.append(builtIn);
    }
  }
}

void TImageStrip::Refresh() {
  HidePreview();
  FCurrentImage = -1;
  FLastImageHint.clear();
  FillImages();
  // Thumbnails are read when they first come into view.
  FThumbs.assign(size_t(FImagesNames.size()), QPixmap());
  FThumbLoaded.assign(size_t(FImagesNames.size()), false);
  FImages->AdjustHeight(FScroll->viewport()->height());
  FScroll->verticalScrollBar()->setValue(0);
  FImages->update();
}

const QPixmap& TImageStrip::Thumbnail(int Index) {
  if (!FThumbLoaded[size_t(Index)]) {
    // Marked as loaded first, so a picture that fails to load is not retried at every paint; its
    // null pixmap draws nothing.
    FThumbLoaded[size_t(Index)] = true;
    const qreal ratio = devicePixelRatioF();
    const QString& name = FImagesNames[Index];
    // The side in device pixels, rounded: a 64-pixel side at ratio 1.5 gives 96.
    const int side = int(ImageSide * ratio + 0.5);
    QImage thumb = FClipart.LoadThumbFile(name);
    // On a dense screen the stored thumbnail is smaller than the strip's pixels: the picture
    // itself is drawn at the size shown, so that it stays sharp.
    if (!thumb.isNull() && thumb.width() < side && thumb.height() < side) {
      const QImage sharp = FClipart.LoadImage(name, QSize(side, side));
      if (!sharp.isNull())
        thumb = sharp;
    }
    // Thumbnails larger than the strip shows them are scaled once here, not at every paint.
    if (!thumb.isNull() && (thumb.width() > side || thumb.height() > side))
      thumb = thumb.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(thumb);
    // With the ratio set, the pixmap's device-independent size is the side shown, which paintEvent
    // scales from.
    pixmap.setDevicePixelRatio(ratio);
    FThumbs[size_t(Index)] = pixmap;
  }
  return FThumbs[size_t(Index)];
}

void TImageStrip::LoadAllThumbnails() {
  // Thumbnails already loaded are kept; the rest are loaded in list order.
  for (int i = 0; i < int(FImagesNames.size()); ++i)
    Thumbnail(i);
}

void TImageStrip::HoverImage(int Index) {
  // Repeated moves over the same picture do nothing, so preview and speech happen once per entry
  // onto a picture.
  if (Index == FCurrentImage)
    return;
  const int previous = FCurrentImage;
  FCurrentImage = Index;
  // Only the old and new highlight areas are repainted.
  if (previous >= 0)
    FImages->update(ImageRect(previous).adjusted(-4, -4, 4, 4));
  if (Index < 0) {
    FLastImageHint.clear();
    HidePreview();
    return;
  }
  FImages->update(ImageRect(Index).adjusted(-4, -4, 4, 4));
  const QString& name = FImagesNames[Index];
  const QString hint = SplitLibraryImageName(name).BaseName;
  // Beside the strip, level with the picture: the pop-up never covers the other thumbnails.
  const QPoint at(FScroll->mapToGlobal(QPoint(FScroll->width() + 6, 0)).x(),
                  FImages->mapToGlobal(ImageRect(Index).topLeft()).y() - 10);
  FPreview->ShowImage(FClipart, name, hint, at);
  // Spoken only when the name differs from the last one; leaving the strip or a refresh clears it,
  // so coming back to the same picture speaks again.
  if (OnSpeak && hint != FLastImageHint)
    OnSpeak(hint, false);
  FLastImageHint = hint;
}

void TImageStrip::ClickImage(int Index) {
  HidePreview();
  // The index is checked against the current list before the host is told the picture's name.
  if (Index >= 0 && Index < int(FImagesNames.size()) && OnImageClicked)
    OnImageClicked(FImagesNames[Index]);
}

void TImageStrip::PopupImage(int Index, const QPoint& GlobalPos) {
  HidePreview();
  // Kept for the pop-up's actions, which run after the menu has closed.
  FClickedImage = FImagesNames[Index];
  const bool personal = FClipart.IsPersonal(FClickedImage);
  FModify->setText(personal ? Loc.GetString(u"PopUp"_s, u"14"_s)
                            : Loc.GetString(u"PopUp"_s, u"29"_s));
  // Modify is available whenever the host supplied OnModifyImage and Delete only for personal
  // pictures; personal and library pictures get different texts for Modify.
  FModify->setEnabled(bool(OnModifyImage));
  FDelete->setEnabled(personal);
  FPopup->popup(GlobalPos);
}

bool TImageStrip::DeleteImage(const QString& Image) {
  // Library pictures and an empty name are refused without asking; only Yes goes ahead, and No or
  // Cancel return false.
  if (Image.isEmpty() || !FClipart.IsPersonal(Image))
    return false;
  if (ShowMessage(Loc, miQuestion, mbYes | mbNo | mbCancel, msg::DeleteLibraryPicture, QString(),
                  window()) != mrYes)
    return false;
  const bool deleted = DeletePersonalImage(FCategories, FClipart, Image);
  // The listing is reread even when the deletion fails.
  Refresh();
  return deleted;
}
