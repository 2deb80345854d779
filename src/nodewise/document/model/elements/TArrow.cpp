/*
 * Builds relations either from the user's defaults or as copies of another relation, and keeps the
 * title's rich text and measured box in step with its plain text and style.
 */
#include "TArrow.h"

#include "MapIdentity.h"
#include "RichTextBridge.h"
#include "TMap.h"
#include "TMapObj.h"
#include "UserParams.h"

TArrow::TArrow(TMap* aMap, TMapObj* aObj1, TMapObj* aObj2)
    : Map(aMap), Obj{aObj1, aObj2}, TextDesc(std::make_unique<TTextDesc>()), ID(NewElementID()) {
  const TUserParams& options = TMap::OptionsOf(aMap);
  Params = options.Arrow;
  TitleParams = options.TextArrow;
  SetLangCode(options.SpellCheck.LangCode);
  // The text description uses the map's shared rich-text component, which is null without a map.
  TextDesc->RichEdit = RichEdit();
}

TArrow::TArrow(TMap* aMap, TMapObj* aObj1, TMapObj* aObj2, const TArrow& Source)
    : Map(aMap), Obj{aObj1, aObj2}, TextDesc(std::make_unique<TTextDesc>()), ID(NewElementID()) {
  TextDesc->RichEdit = RichEdit();
  // Assign replaces the ID just drawn with Source's and measures the title box again.
  Assign(Source);
}

TArrow::~TArrow() = default;

TRichEdit* TArrow::RichEdit() const {
  return Map ? Map->RichEdit : nullptr;
}

void TArrow::Assign(const TArrow& Other) {
  if (&Other == this)
    return;
  // Obj is not copied; the constructor has already set both ends.
  ID = Other.ID;
  Point = Other.Point;
  Params = Other.Params;
  Valid = Other.Valid;
  Selected = Other.Selected;
  Title = Other.Title;
  TitleParams = Other.TitleParams;
  TitleText = Other.TitleText;
  HasTitle = Other.HasTitle;
  TextDesc->Assign(*Other.TextDesc);
  FLangCode = Other.FLangCode;
  TWidth = Other.TWidth;
  THeight = Other.THeight;
  UpdateTextArea();
}

void TArrow::SetText(const QString& aTitle, const QByteArray& aTitleText, bool aHasTitle,
                     const QString& aLangCode) {
  Title = aTitle;
  TitleText = aTitleText;
  HasTitle = aHasTitle;
  SetLangCode(aLangCode);
  UpdateTextArea();
}

void TArrow::UpdateTitleStreamFromText() {
  if (Title.isEmpty()) {
    TitleText.clear();
    HasTitle = false;
    return;
  }
  TitleText = MakeRichText(RichEdit(), Title, TitleParams);
  HasTitle = true;
}

bool TArrow::StepTitleFontSize(bool Bigger) {
  // HasTitle is checked first, so no rich-text call is made for a relation without a title. The
  // box is measured again only after a change.
  if (!HasTitle || !StepRichTextFontSize(RichEdit(), TitleText, Bigger))
    return false;
  UpdateTextArea();
  return true;
}

bool TArrow::ToggleTitleCase() {
  if (!HasTitle || !ToggleRichTextCase(RichEdit(), TitleText))
    return false;
  UpdateTextArea();
  return true;
}

void TArrow::SetUpperCase(bool Value) {
  TitleParams.UpperCase = Value;
}

bool TArrow::Joins(const TMapObj* A, const TMapObj* B) const {
  return (Obj[0] == A && Obj[1] == B) || (Obj[0] == B && Obj[1] == A);
}
