// Painting remembers the widths of drawn words and the fonts of title styles between paints. A
// paint must look exactly as it would with nothing remembered, whatever was painted before it:
// other fonts, other sizes, another device resolution (printers), the same words in other styles.

#include "MapPaint.h"
#include "RichTextBridge.h"
#include "TCanvas.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TRichEdit.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace {

struct TView {
  const char* Name;
  int Dpi;
  bool UseCairo;
  long double Zoom;
};

// 96 dpi is the screen; 300 dpi a printer page, where the same font has other widths.
const TView kViews[] = {
    {"screen, zoom one", 96, true, 0.01L},
    {"printer, zoom one", 300, false, 0.01L},
    {"screen, zoomed in", 96, true, 0.01L * 1.25L * 1.25L},
    {"screen, plain", 96, false, 0.01L},
    {"printer, zoomed out", 300, false, 0.01L / 1.25L},
};

// The same words in several styles and sizes, so that a width or a font remembered for one
// would show up misplaced in another.
void BuildMap(TMap& map, TRichEdit& re) {
  const char* fonts[] = {"arial", "DejaVu Serif", "Liberation Mono"};
  for (int i = 0; i < 12; ++i) {
    map.SetPointer((i % 4) * 11000 - 16000, (i / 4) * 9000 - 9000);
    TMapObj* o = map.AddNewObject();
    o->SetObjType(otTextOnly);
    TTextParams p;
    p.FontName = QString::fromLatin1(fonts[i % 3]);
    p.Size = 8 + (i % 5) * 3;
    p.Style = std::uint8_t(i % 4 == 1 ? fsBold : (i % 4 == 2 ? fsItalic : 0));
    const QString title = QStringLiteral("Wide words iii WWW mmm");
    o->Title = title;
    o->SetText(title, MakeRichText(&re, title, p), true, QByteArray(), false,
               QStringLiteral("en-GB"));
  }
  map.ResetSelection();
  map.Pointing = false;
  map.SetZoomCenter(0, 0);
}

QImage PaintView(TMap& map, const TView& view) {
  QImage target(420, 300, QImage::Format_RGB32);
  const int dpm = int(view.Dpi / 0.0254 + 0.5);
  target.setDotsPerMeterX(dpm);
  target.setDotsPerMeterY(dpm);
  target.fill(Qt::white);
  map.SetZoomFactor(view.Zoom);
  TCanvas canvas(&target);
  map.Paint(&canvas, target.rect(), view.UseCairo);
  return target;
}

// Runs work on a thread of its own, which starts with nothing remembered.
void OnFreshThread(const std::function<void()>& work) {
  std::thread t(work);
  t.join();
}

TEST(TitlePaintCache, EveryViewLooksAsWithNothingRemembered) {
  std::vector<QImage> alone;
  for (const TView& view : kViews) {
    OnFreshThread([&] {
      TRichEdit re;
      TMap map(false, &re);
      BuildMap(map, re);
      alone.push_back(PaintView(map, view));
    });
  }
  OnFreshThread([&] {
    TRichEdit re;
    TMap map(false, &re);
    BuildMap(map, re);
    // Twice round, so that every view is painted after every other.
    for (int round = 0; round < 2; ++round) {
      for (std::size_t i = 0; i < std::size(kViews); ++i) {
        SCOPED_TRACE(kViews[i].Name);
        SCOPED_TRACE(round);
        const QImage after = PaintView(map, kViews[i]);
        EXPECT_TRUE(after == alone[i]);
      }
    }
  });
}

} // namespace
