// Title font steps and the case toggle of the selected nodes or relations.

#include "TMap.h"

namespace {

// Runs a title restyling over the selected nodes, or else the selected relations, with the
// given component standing in for the map's own during the call; Record: an undo state follows.
template <typename ObjStep, typename ArrowStep>
void RestyleSelection(TMap& map, TRichEdit* richEdit, ObjStep objStep, ArrowStep arrowStep,
                      bool record = true) {
  TRichEdit* const own = map.RichEdit;
  if (richEdit)
    map.RichEdit = richEdit;
  const bool nodes = map.CountSelectedObjects() > 0;
  const bool arrows = map.CountSelectedArrows() > 0;
  if (nodes) {
    for (auto& o : map.Situation->Objects)
      if (o->Selected)
        objStep(*o);
    map.UpdateSelection();
  } else {
    for (auto& a : map.Situation->Arrows)
      if (a->Selected)
        arrowStep(*a);
  }
  map.RichEdit = own;
  if (record && (nodes || arrows))
    map.SaveUndoSituation();
}

} // namespace

void TMap::BiggerFont(TRichEdit* aRichEdit) {
  RestyleSelection(
      *this, aRichEdit, [](TMapObj& o) { o.StepTitleFontSize(true); },
      [](TArrow& a) { a.StepTitleFontSize(true); });
}

void TMap::SmallerFont(TRichEdit* aRichEdit) {
  RestyleSelection(
      *this, aRichEdit, [](TMapObj& o) { o.StepTitleFontSize(false); },
      [](TArrow& a) { a.StepTitleFontSize(false); });
}

void TMap::ToggleCase(TRichEdit* aRichEdit) {
  RestyleSelection(
      *this, aRichEdit, [](TMapObj& o) { o.ToggleTitleCase(); },
      [](TArrow& a) { a.ToggleTitleCase(); });
}

bool TMap::ChangeSelectionFont(TFontChange Change, TRichEdit* aRichEdit) {
  if (CountSelectedObjects() == 0 && CountSelectedArrows() == 0)
    return false;
  // One undo state for the whole change, taken once the tables fit the new titles.
  const auto size = [Change](auto& Element) {
    if (Change == fcToggleCase)
      Element.ToggleTitleCase();
    else
      Element.StepTitleFontSize(Change == fcBigger);
  };
  RestyleSelection(
      *this, aRichEdit, [&size](TMapObj& o) { size(o); }, [&size](TArrow& a) { size(a); }, false);
  ArrangeAllTables();
  UpdateSelection();
  SaveUndoSituation();
  return true;
}
