/*
 * Saves a picture into the image library, or edits the library data of a picture already there.
 * SetFromNode prepares a new picture from its file name, bytes and preview. SetExisting shows a
 * library picture with its keywords and locks its name and category. New, Modify and Erase edit
 * the keyword list in place, with new or changed words passing through AcceptLibraryKeyword. On
 * accept a new picture is first written to its target file; then RegisterInLibrary records the
 * name, border flag and keywords, and FTarget keeps the path.
 */
#include "FormSaveInLib.h"

#include "AppIcons.h"
#include "InputForm.h"
#include "MsgUnit.h"
#include "SaveInLibrary.h"
#include "TCategories.h"
#include "TClipart.h"
#include "TProgramContext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QSaveFile>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Side of the square preview in layout pixels; ShowPreview multiplies it by the device pixel
// ratio.
constexpr int PreviewSide = 160;

// A keyword tool button with an object name, an icon from AppIcon and a localised tooltip.
QToolButton* KeywordButton(QWidget* Parent, const char* Name, const char* Icon,
                           const QString& Tip) {
  auto* b = new QToolButton(Parent);
  b->setObjectName(QLatin1String(Name));
  b->setIcon(AppIcon(QLatin1String(Icon)));
  b->setToolTip(Tip);
  return b;
}

} // namespace

TFormSaveInLib::TFormSaveInLib(TProgramContext& Context, QWidget* Parent)
    : TOkCancelDialog(Context.Loc, QStringLiteral("TFormSaveInLib"), Parent), Loc(Context.Loc),
      FClipart(Context.Images.Clipart()), FCategories(Context.Images.Categories()),
      FPersonalImagesDir(Context.User.PersonalImagesDir) {
  setWindowTitle(Loc.GetString(u"Save in Library"_s, u"1"_s));

  EditName = new QLineEdit(this);
  EditName->setObjectName(QStringLiteral("EditName"));
  LabelExt = new QLabel(this);
  LabelExt->setObjectName(QStringLiteral("LabelExt"));
  ComboCategory = new QComboBox(this);
  ComboCategory->setObjectName(QStringLiteral("ComboCategory"));
  CheckBorder = new QCheckBox(Loc.GetString(u"Save in Library"_s, u"11"_s), this);
  CheckBorder->setObjectName(QStringLiteral("CheckBorder"));

  auto* nameLabel = new QLabel(Loc.GetString(u"Save in Library"_s, u"2"_s), this);
  nameLabel->setBuddy(EditName);
  auto* catLabel = new QLabel(Loc.GetString(u"Save in Library"_s, u"3"_s), this);
  catLabel->setBuddy(ComboCategory);
  auto* fields = new QGridLayout();
  fields->addWidget(nameLabel, 0, 0);
  auto* nameRow = new QHBoxLayout();
  nameRow->addWidget(EditName, 1);
  nameRow->addWidget(LabelExt);
  fields->addLayout(nameRow, 0, 1);
  fields->addWidget(catLabel, 1, 0);
  fields->addWidget(ComboCategory, 1, 1);
  fields->addWidget(CheckBorder, 2, 1);

  auto* keywords = new QGroupBox(Loc.GetString(u"Save in Library"_s, u"4"_s), this);
  ListKeywords = new QListWidget(keywords);
  ListKeywords->setObjectName(QStringLiteral("ListKeywords"));
  ButtonNew = KeywordButton(keywords, "ButtonNew", "document-new",
                            Loc.GetString(u"Save in Library"_s, u"6"_s));
  ButtonModify = KeywordButton(keywords, "ButtonModify", "document-properties",
                               Loc.GetString(u"Save in Library"_s, u"7"_s));
  ButtonErase = KeywordButton(keywords, "ButtonErase", "edit-delete",
                              Loc.GetString(u"Save in Library"_s, u"8"_s));
  auto* keywordButtons = new QVBoxLayout();
  keywordButtons->addWidget(ButtonNew);
  keywordButtons->addWidget(ButtonModify);
  keywordButtons->addWidget(ButtonErase);
  keywordButtons->addStretch(1);
  auto* keywordRow = new QHBoxLayout(keywords);
  keywordRow->addWidget(ListKeywords, 1);
  keywordRow->addLayout(keywordButtons);
  connect(ButtonNew, &QToolButton::clicked, this, &TFormSaveInLib::NewKeyword);
  connect(ButtonModify, &QToolButton::clicked, this, &TFormSaveInLib::ModifyKeyword);
  connect(ButtonErase, &QToolButton::clicked, this, &TFormSaveInLib::EraseKeyword);
  connect(ListKeywords, &QListWidget::itemDoubleClicked, this, &TFormSaveInLib::ModifyKeyword);

  auto* preview = new QGroupBox(Loc.GetString(u"Save in Library"_s, u"5"_s), this);
  ImagePreview = new QLabel(preview);
  ImagePreview->setObjectName(QStringLiteral("ImagePreview"));
  ImagePreview->setFixedSize(PreviewSide, PreviewSide);
  ImagePreview->setAlignment(Qt::AlignCenter);
  // Matches the white canvas ShowPreview paints, so a missing picture shows as a plain white
  // square.
  ImagePreview->setStyleSheet(QStringLiteral("background: white;"));
  auto* previewBox = new QVBoxLayout(preview);
  previewBox->addWidget(ImagePreview);

  auto* left = new QVBoxLayout();
  left->addLayout(fields);
  left->addWidget(keywords, 1);
  auto* top = new QHBoxLayout();
  top->addLayout(left, 1);
  top->addWidget(preview, 0, Qt::AlignTop);
  Body()->addLayout(top, 1);
  // Confirming checks the name first (accept).
  AddButtonRow(QStringLiteral("ButtonOk"));
}

void TFormSaveInLib::ShowPreview(const QImage& Image) {
  const qreal ratio = devicePixelRatioF();
  // Built at device resolution and tagged with the ratio: at ratio 2 the canvas is 320 by 320
  // pixels shown as 160 by 160.
  const int side = int(PreviewSide * ratio);
  QImage canvas(side, side, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  if (!Image.isNull()) {
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QSize size = Image.size();
    // Scaled to fit the square with its proportions kept, small pictures enlarged too, and
    // centred. At ratio 1 a 400 by 200 picture becomes 160 by 80 drawn at 0, 40.
    size.scale(side, side, Qt::KeepAspectRatio);
    p.drawImage(
        QRect((side - size.width()) / 2, (side - size.height()) / 2, size.width(), size.height()),
        Image);
  }
  canvas.setDevicePixelRatio(ratio);
  ImagePreview->setPixmap(QPixmap::fromImage(canvas));
}

void TFormSaveInLib::SetFromNode(const QString& ImageFileName, const QByteArray& Bytes,
                                 const QImage& Preview) {
  // An empty FExisting marks a new picture for accept, and FBytes holds what will be written.
  FExisting.clear();
  FBytes = Bytes;
  const TLibraryImageName name = SplitLibraryImageName(ImageFileName);
  // New names are proposed in lower case; the extension sits in a label apart from the editable
  // name.
  EditName->setText(name.BaseName.toLower());
  EditName->setEnabled(true);
  LabelExt->setText(name.Extension);
  ComboCategory->clear();
  // The first entry carries an empty category as data. Each other entry has a category name as
  // data and its caption as text, and accept passes that data to SaveInLibraryTarget.
  ComboCategory->addItem(Loc.GetString(u"Save in Library"_s, u"9"_s), QString());
  for (int i = 0; i < FClipart.Count(); ++i)
    ComboCategory->addItem(FClipart.CategoryCaption(FClipart.CategoryName(i)),
                           FClipart.CategoryName(i));
  ComboCategory->setCurrentIndex(0);
  ComboCategory->setEnabled(true);
  CheckBorder->setChecked(false);
  ListKeywords->clear();
  ShowPreview(Preview);
}

void TFormSaveInLib::SetExisting(const QString& ImagePath) {
  FExisting = ImagePath;
  FBytes.clear();
  const TLibraryImageName name = SplitLibraryImageName(ImagePath);
  // Existing pictures show their name in upper case with the field disabled; accept keeps the
  // file's own name and path.
  EditName->setText(name.BaseName.toUpper());
  EditName->setEnabled(false);
  LabelExt->setText(name.Extension);
  ComboCategory->clear();
  // Backslashes become slashes so the parent folder's name can be cut out: "lib/animals/cat.png"
  // shows "animals".
  QString folder = QString(ImagePath).replace(QLatin1Char('\\'), QLatin1Char('/'));
  folder = folder.left(folder.lastIndexOf(QLatin1Char('/')));
  ComboCategory->addItem(folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1));
  ComboCategory->setEnabled(false);
  CheckBorder->setChecked(FCategories.GetBorder(ImagePath));
  ListKeywords->clear();
  ListKeywords->addItems(LibraryImageKeywords(FCategories, ImagePath));
  const bool personal = FClipart.IsPersonal(ImagePath);
  // Keywords and border stay editable only for personal pictures; accept reads a disabled list as
  // nothing to save.
  for (QWidget* w : std::initializer_list<QWidget*>{ListKeywords, ButtonNew, ButtonModify,
                                                    ButtonErase, CheckBorder})
    w->setEnabled(personal);
  // Loaded at preview size in device pixels; ShowPreview fits it into the square.
  ShowPreview(FClipart.LoadImage(ImagePath, QSize(PreviewSide, PreviewSide) * devicePixelRatioF()));
}

QStringList TFormSaveInLib::Keywords() const {
  QStringList list;
  for (int i = 0; i < ListKeywords->count(); ++i)
    list.append(ListKeywords->item(i)->text());
  return list;
}

void TFormSaveInLib::NewKeyword() {
  // An empty result leaves the list unchanged without any message.
  const QString typed = InputText(Loc, QStringLiteral("Save in Library"), 1, 10, QString(), this);
  if (typed.isEmpty())
    return;
  // AcceptLibraryKeyword checks the typed text against the current keywords. When it returns
  // nothing, the KeywordInList message is shown instead.
  if (const auto word = AcceptLibraryKeyword(Keywords(), typed)) {
    ListKeywords->addItem(*word);
    // The new keyword becomes the current row, so Modify and Erase act on it at once.
    ListKeywords->setCurrentRow(ListKeywords->count() - 1);
  } else {
    ShowMessage(Loc, miExclamation, mbOk, msg::KeywordInList, QString(), this);
  }
}

void TFormSaveInLib::ModifyKeyword() {
  const int row = ListKeywords->currentRow();
  // With no current row nothing happens; a double-click on an item also comes here.
  if (row < 0)
    return;
  const QString current = ListKeywords->item(row)->text();
  const QString typed = InputText(Loc, QStringLiteral("Save in Library"), 1, 10, current, this);
  // Empty or unchanged text keeps the keyword without any check.
  if (typed.isEmpty() || typed == current)
    return;
  if (const auto word = AcceptLibraryKeyword(Keywords(), typed, row))
    ListKeywords->item(row)->setText(*word);
  else
    ShowMessage(Loc, miExclamation, mbOk, msg::KeywordInList, QString(), this);
}

void TFormSaveInLib::EraseKeyword() {
  const int row = ListKeywords->currentRow();
  if (row < 0)
    return;
  // Only Yes deletes; No, Cancel or closing the box keep the keyword. takeItem detaches the item
  // and delete frees it.
  if (ShowMessage(Loc, miQuestion, mbYes | mbNo | mbCancel, msg::DeleteKeyword,
                  ListKeywords->item(row)->text(), this) == mrYes)
    delete ListKeywords->takeItem(row);
}

void TFormSaveInLib::accept() {
  // Only SetExisting disables the list, for pictures that are not personal. Then the dialog closes
  // without registering anything and leaves FTarget as it was.
  if (!ListKeywords->isEnabled()) {
    QDialog::accept();
    return;
  }
  QString target = FExisting;
  QString name = EditName->text().trimmed();
  if (FExisting.isEmpty()) {
    const QString category = ComboCategory->currentData().toString();
    // The target path comes from the personal images folder, the chosen category, the trimmed name
    // and the extension. An empty result rejects the name, and the message quotes it as typed.
    target = SaveInLibraryTarget(FPersonalImagesDir, category, name, LabelExt->text());
    if (target.isEmpty()) {
      ShowMessage(Loc, miExclamation, mbOk, msg::BadPictureName, EditName->text(), this);
      return;
    }
    // An existing file is replaced only after Yes; any other answer keeps the dialog open.
    if (QFileInfo::exists(target) &&
        ShowMessage(Loc, miQuestion, mbYes | mbNo | mbCancel, msg::ReplaceLibraryPicture,
                    QFileInfo(target).fileName(), this) != mrYes)
      return;
    // Creates the category folder when it does not exist yet.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QSaveFile file(target);
    // QSaveFile replaces the target only on a successful commit, so a failed write leaves any
    // earlier file in place. Having no bytes at all also counts as a failure.
    if (FBytes.isEmpty() || !file.open(QIODevice::WriteOnly) ||
        file.write(FBytes) != FBytes.size() || !file.commit()) {
      ShowMessage(Loc, miError, mbOk, msg::CannotSavePicture, QDir::toNativeSeparators(target),
                  this);
      return;
    }
  } else {
    // An existing picture keeps its file and takes its base name from its path for
    // RegisterInLibrary.
    name = SplitLibraryImageName(FExisting).BaseName;
  }
  RegisterInLibrary(FCategories, FClipart, target, name, CheckBorder->isChecked(), Keywords());
  // FTarget is set only once the picture has been registered.
  FTarget = target;
  QDialog::accept();
}
