// Reading a map from the start: the presentation, the slide show and reading aloud.

#include "TMap.h"

void TMap::ResetSlideShow() {
  SetZoomOne();
  ClearVisited();
  TStructure& structure = *Situation->Structure;
  TReadOrder& order = *structure.ReadOrder;
  order.ReadStep = -1;
  if (!structure.Edited) {
    structure.AutoCreate();
    structure.SetDefaultReadOrder();
  }
  if (order.Count() == 0)
    return;
  TMapObj* obj = nullptr;
  TArrow* arrow = nullptr;
  order.ReadStep = 0;
  order.GetCurrentElement(obj, arrow);
  order.ReadStep = -1;
  if (obj) {
    const QPoint c = obj->GetCenter();
    SetViewPosition(c.x(), c.y());
  } else if (arrow) {
    const QPoint c = arrow->GetCenter();
    SetViewPosition(c.x(), c.y());
  }
}
