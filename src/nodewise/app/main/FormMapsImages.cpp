// The picture library in the main window: the picture strip of the left panel, the search
// language, saving a node's picture into the library and the about window with the pictures'
// credits.

#include "FormMaps.h"

#include "AppIcons.h"
#include "AppSpeech.h"
#include "FormAbout.h"
#include "FormSaveInLib.h"
#include "ImageStrip.h"
#include "ProgramFolders.h"
#include "TCairoImage.h"
#include "TCategories.h"
#include "TClipart.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TPicture.h"
#include "TProgramContext.h"

#include <QAction>
#include <QActionGroup>
#include <QBoxLayout>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>

using namespace Qt::StringLiterals;

// Builds the main window's picture-library controls and the commands that move pictures between
// the library and the nodes. CreateImageLibraryUI puts a two-item search-language choice in the
// tools menu and a save-in-library command in the canvas pop-up. It then creates the strip and
// wires its callbacks back to the form: the selection's keywords, a click that turns the selection
// into a picture node, speech of hovered names and editing of an existing picture.
// ChooseSearchLanguage and SaveInLibraryCommand refresh the strip only when its listing can have
// changed, and ShowAbout passes the library's credits to the about window.
void TFormMaps::CreateImageLibraryUI() {
  // Search language: a radio pair in the tools menu.
  auto* languages = new QActionGroup(this);
  // Read once, only to check the matching item; later changes go through ChooseSearchLanguage.
  const bool english = Ctx.Images.SearchInEnglish();
  QAction* italian =
      AddAction(QStringLiteral("MenuSearchItalian"), QString(), Loc.GetString(u"Map"_s, u"65"_s),
                {}, [this] { ChooseSearchLanguage(false); });
  QAction* englishItem =
      AddAction(QStringLiteral("MenuSearchEnglish"), QString(), Loc.GetString(u"Map"_s, u"66"_s),
                {}, [this] { ChooseSearchLanguage(true); });
  // Both actions sit in one exclusive QActionGroup, so checking one unchecks the other.
  for (QAction* a : {italian, englishItem}) {
    a->setCheckable(true);
    languages->addAction(a);
  }
  (english ? englishItem : italian)->setChecked(true);
  // Without a tools menu the two actions still exist but appear in no menu.
  if (auto* tools = menuBar()->findChild<QMenu*>(QStringLiteral("MenuTools"))) {
    QMenu* search = new QMenu(Loc.GetString(u"Map"_s, u"64"_s), tools);
    search->setObjectName(QStringLiteral("MenuSearchLanguage"));
    search->addAction(italian);
    search->addAction(englishItem);
    // value(0) is the first existing item, or null on an empty menu, in which case insertMenu
    // appends. After the insertion value(1) is the item that used to be first, so the separator
    // falls between the new submenu and the old items.
    tools->insertMenu(tools->actions().value(0), search);
    tools->insertSeparator(tools->actions().value(1));
  }

  // Save in library, from the canvas pop-up.
  QAction* save =
      AddAction(QStringLiteral("MenuSaveInLibrary"), QStringLiteral("document-save-as"),
                Loc.GetString(u"PopUp"_s, u"8"_s), {}, [this] { SaveInLibraryCommand(); });
  PopupMap->addSeparator();
  PopupMap->addAction(save);
  // The enabled state is recomputed each time the pop-up opens. It is on only for a selected
  // picture node with a custom image that holds image data.
  connect(PopupMap, &QMenu::aboutToShow, this, [this, save] {
    const TMapObj* obj = CurrentMap() ? CurrentMap()->GetSelectedObject() : nullptr;
    save->setEnabled(obj && obj->ObjType() == otImage && obj->CustomImage() && obj->HasImage());
  });

  // The strip fills the left panel below its buttons.
  ImageStrip = new TImageStrip(Loc, Ctx.Images.Clipart(), Ctx.Images.Categories(),
                               Ctx.User.PersonalImagesDir, PanelLeft);
  // Read from the options at every search, so a change in the options applies without rebuilding
  // the strip.
  ImageStrip->WideSearch = [this] { return Ctx.Options.SpellCheck.WideSearch; };
  if (auto* box = qobject_cast<QBoxLayout*>(PanelLeft->layout()))
    box->addWidget(ImageStrip, 1);
  Loc.GetSectionValues(ImageStrip->IgnoredWords, Ctx.LocaleLang, Ctx.LocaleCountry,
                       u"Ignored Words"_s);
  // Each ignored word is trimmed and upper-cased before the strip uses the list.
  for (QString& w : ImageStrip->IgnoredWords)
    w = w.trimmed().toUpper();
  // nullopt means no map or nothing selected, and SearchSelection then shows a message. A
  // selection whose objects have no keywords still yields an empty list.
  ImageStrip->SelectedKeywords = [this]() -> std::optional<QStringList> {
    if (!CurrentMap() || CurrentMap()->CountSelectedObjects() == 0)
      return std::nullopt;
    QStringList words;
    CurrentMap()->GetSelectedKeywordList(&words);
    return words;
  };
  ImageStrip->OnImageClicked = [this](const QString& Image) { ImageStripClicked(Image); };
  // In speak mode the strip reads what the pointer is on: the library's picture names are
  // Italian words; category names are shown in the interface's language.
  ImageStrip->OnSpeak = [this](const QString& Text, bool Category) {
    if (!FSpeech || !SpeakMode() || Text.isEmpty())
      return;
    // Categories are spoken with a tag built from the locale, so language "en" and country "GB"
    // give "en-GB".
    Speech().Speak(Text, Category ? Ctx.LocaleLang + QLatin1Char('-') + Ctx.LocaleCountry
                                  : QStringLiteral("it-IT"));
  };
  ImageStrip->OnModifyImage = [this](const QString& Image) {
    TFormSaveInLib form(Ctx, this);
    form.SetExisting(Image);
    // Modal; true only when the dialog is accepted, which tells the strip it may need to refresh.
    return form.exec() == QDialog::Accepted;
  };
  // Runs last because its first listing can be a search, which reads WideSearch.
  ImageStrip->FillCategories();
}

void TFormMaps::ChooseSearchLanguage(bool English) {
  HideQuickEdit();
  Ctx.Images.SetSearchInEnglish(English);
  (English ? Acts.MenuSearchEnglish : Acts.MenuSearchItalian)->setChecked(true);
  // Only a search listing depends on the language, so a category listing is left as it is.
  if (ImageStrip->CategoryCombo()->currentIndex() == TImageStrip::SearchEntry)
    ImageStrip->Refresh();
}

void TFormMaps::ImageStripClicked(const QString& Image) {
  HideQuickEdit();
  if (!CurrentMap())
    return;
  TMap& m = *CurrentMap();
  // With nothing selected, a new node is added, given the user's language and raised before the
  // picture is applied to the selection; if it cannot be added nothing changes.
  if (m.CountSelectedObjects() == 0) {
    TMapObj* obj = m.AddNewObject();
    if (!obj)
      return;
    obj->Map->GiveUserLanguage(obj);
    m.RaiseObject(obj);
  }
  TObjParams p;
  p.ObjType = otImage;
  // A frame holds its title inside; any other picture has it below.
  p.TextLayout = Ctx.Images.Categories().GetBorder(Image) ? tlInside : tlBelow;
  p.ImageFile = Image;
  // False marks the node's image as a library picture referenced by ImageFile rather than a custom
  // one.
  p.CustomImg = false;
  // Only the fields flagged in the mask are changed by ApplyToObjSelection; the rest of p is not
  // applied.
  TObjParamsMask mask;
  mask.Change_ObjType = true;
  mask.Change_TextLayout = true;
  mask.Change_ImageFile = true;
  mask.Change_CustomImg = true;
  m.ApplyToObjSelection(p, mask);
  m.ArrangeAllTables();
  AfterChange(true);
}

void TFormMaps::SaveInLibraryCommand() {
  HideQuickEdit();
  const TMapObj* obj = CurrentMap() ? CurrentMap()->GetSelectedObject() : nullptr;
  if (!obj || !obj->HasImage())
    return;
  QByteArray bytes;
  QImage preview;
  // The bitmap form is tried first, then the Cairo image, whose preview is rendered at 320 by 320.
  // A node with neither leaves bytes empty and the command does nothing.
  if (const TPicture* picture = obj->VCLImage(); picture && picture->HasData()) {
    bytes = picture->Bytes();
    preview = picture->DrawableImage();
  } else if (const TCairoImage* image = obj->CairoImage(); image && image->HasImage()) {
    bytes = image->Buffer();
    preview = CairoImageToBitmap(*image, QSize(320, 320));
  }
  if (bytes.isEmpty())
    return;
  TFormSaveInLib form(Ctx, this);
  form.SetFromNode(obj->ImageFileName(), bytes, preview);
  // Refreshed on acceptance so that the newly saved picture can appear in the current listing.
  if (form.exec() == QDialog::Accepted)
    ImageStrip->Refresh();
}

void TFormMaps::ShowAbout() {
  TFormAbout about(Loc, Ctx.Images.ClipartCredits(), this);
  about.exec();
}
