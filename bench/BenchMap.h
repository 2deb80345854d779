#pragma once

// The benchmark map shared by the painting figures: a grid of 50 x 40 titled nodes (ellipses,
// rounded rectangles and rectangles in a few colours), each joined to its right neighbour or the
// one below, 2,000 relations of which half have a title of their own.

#include "RichTextBridge.h"
#include "TArrow.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TRichEdit.h"

#include <memory>
#include <vector>

namespace benchmap {

inline constexpr int kNodes = 2000;
inline constexpr int kRelations = 2000;
inline constexpr int kColumns = 50;
inline constexpr int kStepX = 16000; // map units between node centres
inline constexpr int kStepY = 12000;

inline TMapObj* AddTitledNode(TMap& map, TRichEdit& re, int i) {
  map.SetPointer((i % kColumns) * kStepX, (i / kColumns) * kStepY);
  TMapObj* o = map.AddNewObject();
  o->SetObjType(i % 3 == 0 ? otEllipse : (i % 3 == 1 ? otRoundRect : otRectangle));
  o->Params.BrushColor = RGBColor(255, 240 - (i % 5) * 20, 200);
  TTextParams p;
  p.Size = 12;
  const QString title = QStringLiteral("Concept %1 of the map").arg(i);
  o->Title = title;
  o->SetText(title, MakeRichText(&re, title, p), true, QByteArray(), false,
             QStringLiteral("en-GB"));
  return o;
}

// Built once per process; a QGuiApplication must exist.
inline TMap& BigMap() {
  static TRichEdit re;
  static std::unique_ptr<TMap> map = [] {
    auto m = std::make_unique<TMap>(false, &re);
    std::vector<TMapObj*> nodes;
    for (int i = 0; i < kNodes; ++i)
      nodes.push_back(AddTitledNode(*m, re, i));
    int made = 0;
    for (int pass = 0; pass < 2 && made < kRelations; ++pass) {
      for (int i = 0; i < kNodes && made < kRelations; ++i) {
        const int j = pass == 0 ? ((i % kColumns) != kColumns - 1 ? i + 1 : -1) : i + kColumns;
        if (j < 0 || j >= kNodes)
          continue;
        TArrow* a = m->AddNewArrow(nodes[i], nodes[j]);
        if (!a)
          continue;
        ++made;
        if (made % 2 == 0) {
          TTextParams p;
          p.Size = 10;
          const QString title = QStringLiteral("leads to");
          a->SetText(title, MakeRichText(&re, title, p), true, QStringLiteral("en-GB"));
        }
      }
    }
    m->ResetSelection();
    m->Pointing = false;
    return m;
  }();
  return *map;
}

} // namespace benchmap
