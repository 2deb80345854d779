// New nodes joined to existing ones: a child placed around its parent, and a relation split by a
// node at its middle.

#include "TMap.h"

#include "MapGeometry.h"
#include "UserParams.h"

#include <QPoint>

#include <cmath>
#include <numbers>

using MapGeometry::RoundExt;
using MapGeometry::Sat;

namespace {

// Directions of the children in half-degrees, measured from straight down toward the right:
// the first eight around the parent, the next eight halfway between them.
constexpr std::int32_t ChildAngles[16] = {0,  90,  630, 180, 540, 270, 450, 360,
                                          45, 675, 135, 585, 225, 495, 315, 405};

} // namespace

// Places the n-th child of Obj around it, with n taken from ChildCnt, which grows by one on each
// call. The direction comes from ChildAngles[n % 16] and the ring from n / 8 + 1. Along each axis
// the distance from the centre is the gap d, plus the parent's half-extent, plus half the new
// node's size, plus two thirds of (d + node size) for each ring past the first.
void TMap::AddNewChild(TMapObj* Obj, TMapObj*& ObjChild, TArrow*& ChildArrow) {
  ObjChild = nullptr;
  ChildArrow = nullptr;
  if (!Obj)
    return;
  const QPoint c = Obj->GetCenter();
  const TArea& box = Obj->AreaInfo.Area;
  const std::int64_t hw = (std::int64_t(box.x2) - box.x1) / 2;
  const std::int64_t hh = (std::int64_t(box.y2) - box.y1) / 2;
  const std::int32_t n = Obj->ChildCnt;
  Obj->ChildCnt = n + 1;
  const TUserParams& options = OptionsOf(this);
  const std::int64_t w = options.ObjWidth;
  const std::int64_t h = options.ObjHeight;
  const std::int64_t d = options.ChildDist;

  const std::int32_t ring = n / 8 + 1;
  // The double modulo keeps the index in 0..15 whatever the sign of n. The table holds
  // half-degrees, so dividing by 360 gives radians: 90 becomes π/4, or 45 degrees.
  const long double theta =
      ChildAngles[((n % 16) + 16) % 16] * std::numbers::pi_v<long double> / 360;
  // outer is 0 on ring 1 and 2/3 on ring 2. For n = 0, theta is 0, so x = c.x and y = c.y + d + hh
  // + h/2, which puts the child straight below its parent.
  const long double outer = (ring - 1) * 2.0L / 3.0L;
  const std::int32_t x =
      Sat(c.x() + std::int64_t(RoundExt(std::sin(theta) * (d + hw + w / 2 + outer * (d + w)))));
  const std::int32_t y =
      Sat(c.y() + std::int64_t(RoundExt(std::cos(theta) * (d + hh + h / 2 + outer * (d + h)))));

  auto child = std::make_unique<TMapObj>(this);
  child->AreaInfo.Area = TArea{Sat(x - w / 2), Sat(y - h / 2), Sat(x + w / 2), Sat(y + h / 2)};
  child->AreaInfo.ImageWidth = std::int32_t(w);
  child->AreaInfo.ImageHeight = std::int32_t(h);
  child->AreaInfo.TextWidth = 0;
  child->AreaInfo.TextHeight = 0;
  child->UpdateTextArea(true);
  ObjChild = child.get();
  // The situation takes ownership, and ObjChild stays a raw pointer to the node for the relation
  // and the caller.
  Situation->Objects.push_back(std::move(child));
  ChildArrow = AddNewArrow(Obj, ObjChild);
  UpdateSelection();
  RaiseSelection();
}

void TMapObj::AddNewChild(TMapObj*& ObjChild, TArrow*& ObjArrow) {
  ObjChild = nullptr;
  ObjArrow = nullptr;
  if (!Map)
    return;
  Map->AddNewChild(this, ObjChild, ObjArrow);
  Map->RaiseObject(ObjChild);
}

// Splits the selected relation at its middle. Its title, if it has one, moves into a new text-only
// node there; otherwise a dot in the relation's pen colour marks the split. The relation then ends
// at the new node, and a second relation with the same parameters runs from the node to the old
// second end.
void TMap::BreakCurrentArrow() {
  TArrow* arrow = GetSelectedArrow();
  if (!arrow)
    return;
  arrow->UpdateDisplayInfo();
  const QPoint m = arrow->GetCenter();

  TMapObj* obj = AddNewObject();
  TArea& box = obj->AreaInfo.Area;
  if (arrow->HasTitle) {
    obj->SetText(arrow->Title, arrow->TitleText, true, QByteArray(), false, arrow->LangCode());
    obj->SetObjType(otTextOnly);
    obj->SetTextLayout(tlInside);
    const std::int32_t w = obj->AreaInfo.TextWidth;
    const std::int32_t h = obj->AreaInfo.TextHeight;
    // Adding w back to the rounded-down left edge keeps the box exactly w wide when w is odd: for
    // w = 5, x1 = m - 2 and x2 = m + 3.
    box = TArea{m.x() - w / 2, m.y() - h / 2, m.x() - w / 2 + w, m.y() - h / 2 + h};
    obj->AreaInfo.ImageWidth = w;
    obj->AreaInfo.ImageHeight = h;
  } else {
    // A title typed into the dot later is in the relation's language, not the built-in one.
    obj->SetLangCode(arrow->LangCode());
    obj->SetObjType(otEllipse);
    obj->SetTextLayout(tlInside);
    obj->Params.BrushColor = arrow->Params.PenColor;
    obj->Params.PenColor = arrow->Params.PenColor;
    constexpr std::int32_t dotSize = 2000;
    box = TArea{m.x() - dotSize / 2, m.y() - dotSize / 2, m.x() + dotSize / 2, m.y() + dotSize / 2};
    obj->AreaInfo.ImageWidth = dotSize;
    obj->AreaInfo.ImageHeight = dotSize;
  }
  obj->UpdateDisplayInfo();
  UpdateSelection();

  // The title is cleared only after the node has copied it.
  arrow->SetText(QString(), QByteArray(), false, arrow->LangCode());
  TMapObj* oldSecond = arrow->Obj[1];
  arrow->Obj[1] = obj;
  arrow->UpdateDisplayInfo();
  if (TArrow* rest = AddNewArrow(obj, oldSecond)) {
    rest->Params = arrow->Params;
    rest->UpdateDisplayInfo();
  }
}
