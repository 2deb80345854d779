// Titles and languages the user gives to the elements of a map, each one whole edit with its
// undo state.

#include "RichTextBridge.h"
#include "TArrow.h"
#include "TMap.h"
#include "TMapObj.h"

bool TMap::SetObjectTitle(TMapObj* Obj, const QString& Title) {
  if (!Obj || (Obj->ObjType() == otTextOnly && Title.isEmpty()))
    return false;
  Obj->SetText(Title, MakeRichText(RichEdit, Title, Obj->TitleParams), !Title.isEmpty(),
               Obj->GetDeepText(), Obj->HasDeep, Obj->LangCode());
  UpdateSelection();
  if (Obj->IsInTable())
    ArrangeTableObjects(GetTable(Obj->TableID));
  SaveUndoSituation();
  return true;
}

void TMap::SetArrowTitle(TArrow* Arrow, const QString& Title) {
  if (!Arrow)
    return;
  Arrow->SetText(Title, MakeRichText(RichEdit, Title, Arrow->TitleParams), !Title.isEmpty(),
                 Arrow->LangCode());
  Arrow->UpdateDisplayInfo();
  SaveUndoSituation();
}

bool TMap::SetSelectionLanguage(const QString& Code) {
  bool changed = false;
  for (const auto& obj : Situation->Objects)
    if (obj->Selected) {
      obj->SetLangCode(Code);
      changed = true;
    }
  // A relation's title is read in its own language too: the selected relations follow.
  for (const auto& arrow : Situation->Arrows)
    if (arrow->Selected) {
      arrow->SetLangCode(Code);
      changed = true;
    }
  if (changed)
    SaveUndoSituation();
  return changed;
}
