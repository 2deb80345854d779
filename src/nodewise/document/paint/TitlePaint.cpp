// Drawing the words of titles, with what is remembered between paints: the drawing fonts of
// title styles, the line height of each face and the widths of drawn words, each per thread.

#include "TitlePaint.h"

#include "MapGeometry.h"
#include "MapPaint.h"
#include "TCairoCanvas.h"
#include "TTextDesc.h"
#include "TitleFont.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <vector>

using MapGeometry::RoundExt;
using MapGeometry::TruncExt;

namespace {

// Bumped by ForgetTitleFontMeasures; a thread that sees a new value forgets what it measured.
std::atomic<unsigned> FontGeneration{0};

// The thread's remembered measures are from fonts that are no longer installed as they were.
bool FontsChangedSince(unsigned& seen) {
  const unsigned now = FontGeneration.load(std::memory_order_relaxed);
  if (seen == now)
    return false;
  seen = now;
  return true;
}

// The font size whose line (ascent plus descent) is `cell` pixels high. The ratio of line to
// em size is a property of the face, so it is measured once per face and style.
int PixelSizeForCell(const QFont& font, int cell) {
  static thread_local QHash<QString, qreal> ratios;
  static thread_local unsigned seen = 0;
  if (FontsChangedSince(seen))
    ratios.clear();
  const QString key = font.family() + QLatin1Char('|') + QString::number(int(font.bold())) +
                      QString::number(int(font.italic()));
  auto it = ratios.constFind(key);
  if (it == ratios.constEnd()) {
    QFont probe(font);
    probe.setPixelSize(1000);
    const qreal h = QFontMetricsF(probe).height();
    it = ratios.insert(key, h > 0 ? h / 1000 : 1.0);
  }
  // A title cannot be taller than any view; a damaged size must not ask for a giant font.
  return std::clamp(int(std::lround(cell / it.value())), 1, 20000);
}

// The drawing font of a word style at a cell height. Titles of a map mostly share a handful of
// styles, and each paint asks for the same few fonts again for every title, so the last ones
// made are kept.
struct TDrawingFont {
  QFont Font;
  QString Key; // Font.key(), which takes some work to build
};

const TDrawingFont& DrawingFont(const TTextParams& p, int cell) {
  struct TEntry {
    QString FontName;
    std::int32_t Size = 0;
    std::uint8_t Style = 0;
    int Cell = 0;
    TDrawingFont Font;
  };
  static thread_local std::array<TEntry, 8> entries;
  static thread_local std::size_t next = 0;
  static thread_local unsigned seen = 0;
  if (FontsChangedSince(seen))
    entries = {};
  for (const TEntry& e : entries)
    if (e.Cell == cell && e.Size == p.Size && e.Style == p.Style && e.FontName == p.FontName)
      return e.Font;
  TEntry& e = entries[next];
  next = (next + 1) % entries.size();
  e.FontName = p.FontName;
  e.Size = p.Size;
  e.Style = p.Style;
  e.Cell = cell;
  e.Font.Font = MakeTitleFont(p);
  e.Font.Font.setPixelSize(PixelSizeForCell(e.Font.Font, cell));
  e.Font.Key = e.Font.Font.key();
  return e.Font;
}

// Widths of words in the fonts they are drawn with. Every paint asks for the width of every
// visible word again, and shaping a word to measure it cost as much as drawing it; the answer
// depends only on the font, the resolution of the device and the text. The fonts installed can
// change under a running program, which then forgets every width (ForgetTitleFontMeasures).
class TWordWidths {
public:
  // fontKey is the key() of the canvas's current font.
  int Width(TCairoCanvas& Dest, const QString& fontKey, const QString& text) {
    const QPainter* painter = Dest.Canvas() ? Dest.Canvas()->Painter() : nullptr;
    if (!painter || !painter->isActive())
      return Dest.TextWidth(text);
    if (FontsChangedSince(FGeneration))
      FWidths.clear();
    TKey key{fontKey, painter->device()->logicalDpiY(), text};
    if (auto it = FWidths.constFind(key); it != FWidths.constEnd())
      return it.value();
    // Plenty for the words of a large map; a program that shows ever new words starts over
    // rather than grow without bound.
    if (FWidths.size() >= 50000)
      FWidths.clear();
    const int w = Dest.TextWidth(text);
    FWidths.insert(std::move(key), w);
    return w;
  }

  static TWordWidths& ForThisThread() {
    static thread_local TWordWidths widths;
    return widths;
  }

private:
  // The font is held by its key, not as a QFont: fonts kept alive here would keep their font
  // engines alive too, and the glyphs Qt then draws for a font can depend on which engines
  // outlived earlier paints; the picture must not depend on what was painted before.
  struct TKey {
    QString Font;
    int Dpi;
    QString Text;
    bool operator==(const TKey& o) const {
      return Dpi == o.Dpi && Text == o.Text && Font == o.Font;
    }
  };
  friend size_t qHash(const TKey& k, size_t seed) noexcept {
    return qHashMulti(seed, k.Font, k.Dpi, k.Text);
  }

  QHash<TKey, int> FWidths;
  unsigned FGeneration = 0;
};

// Pictures of drawn words, for screens. A view is painted again and again with the same words
// in the same fonts, and laying out and drawing a word cost many times what copying its picture
// costs. The picture is the word drawn by the same canvas call on a transparent ground (with its
// background box, if any), laid where the word would be drawn: black words come out pixel for
// pixel as drawn directly, coloured ones may differ by a step of rounding in their smoothed
// edges. A word gets its picture the second time it is drawn, so that the steps of a zoom, where
// every word is new, cost no more than drawing the words. Only pictures are kept, never fonts
// (see TWordWidths). Exports and prints never use them.
class TWordPictures {
public:
  struct TPicture {
    QImage Image;
    int Pad = 0; // pixels of room around the word's box, for glyphs that reach out of it
  };

  // The word's picture; null the first time a word is asked for (draw it directly then).
  const TPicture* Get(TCairoCanvas& Dest, const QString& fontKey, const QString& text) {
    const QPainter* painter = Dest.Canvas()->Painter();
    const int dpi = painter->device()->logicalDpiY();
    if (FontsChangedSince(FGeneration)) {
      FPictures.clear();
      FPixels = 0;
    }
    const TCanvasBrush& brush = Dest.Canvas()->Brush();
    TKey key{fontKey, dpi, Dest.FontColor() & 0xFFFFFF,
             brush.Style == bsClear ? clNone : brush.Color & 0xFFFFFF, text};
    if (auto it = FPictures.constFind(key); it != FPictures.constEnd())
      return &it.value();
    if (FSeen.size() >= 100000)
      FSeen.clear();
    if (!FSeen.contains(key)) {
      FSeen.insert(key);
      return nullptr;
    }
    const QFontMetrics fm(Dest.Font(), painter->device());
    const int h = fm.height();
    const int pad = std::max(2, h / 2);
    const int w = fm.horizontalAdvance(text);
    TPicture picture;
    picture.Pad = pad;
    picture.Image = QImage(w + 2 * pad, h + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    picture.Image.setDotsPerMeterX(int(painter->device()->logicalDpiX() / 0.0254 + 0.5));
    picture.Image.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    picture.Image.fill(Qt::transparent);
    {
      TCanvas canvas(&picture.Image);
      canvas.SetFont(Dest.Font());
      canvas.SetFontColor(Dest.FontColor());
      canvas.Brush() = brush;
      canvas.TextOut(pad, pad, text);
    }
    const qint64 pixels = qint64(picture.Image.width()) * picture.Image.height();
    // Plenty for the words of a large map at a few zooms; ever new words start over.
    if (FPixels + pixels > MaxPixels || FPictures.size() >= 50000) {
      FPictures.clear();
      FPixels = 0;
    }
    FPixels += pixels;
    return &FPictures.insert(std::move(key), std::move(picture)).value();
  }

  static TWordPictures& ForThisThread() {
    static thread_local TWordPictures pictures;
    return pictures;
  }

private:
  static constexpr qint64 MaxPixels = qint64(4) * 1024 * 1024;

  struct TKey {
    QString Font;
    int Dpi;
    TColor Colour;
    TColor Background;
    QString Text;
    bool operator==(const TKey& o) const {
      return Dpi == o.Dpi && Colour == o.Colour && Background == o.Background && Text == o.Text &&
             Font == o.Font;
    }
  };
  friend size_t qHash(const TKey& k, size_t seed) noexcept {
    return qHashMulti(seed, k.Font, k.Dpi, k.Colour, k.Background, k.Text);
  }

  QHash<TKey, TPicture> FPictures;
  QSet<TKey> FSeen;
  qint64 FPixels = 0;
  unsigned FGeneration = 0;
};

} // namespace

void ForgetTitleFontMeasures() {
  FontGeneration.fetch_add(1, std::memory_order_relaxed);
}

void FillTitleBackground(TCairoCanvas& Dest, const TTextDesc& Desc, int L, int T, int W, int H) {
  const int n = std::min<int>(Desc.WordCount(), int(Desc.ItemStyle.size()));
  if (n == 0 || W <= 0 || H <= 0)
    return;
  const TColor background = Desc.ItemStyle[0].Params.Background;
  if (background == clNone)
    return;
  for (int i = 1; i < n; ++i)
    if (Desc.ItemStyle[i].Params.Background != background)
      return;
  Dest.Pen().SetStyle(psClear);
  Dest.Brush().SetStyle(bsSolid);
  Dest.Brush().SetColor(background);
  Dest.FillRect(QRect(L, T, W, H));
}

namespace {

// The tone of a bar that stands for a word too small to read: its colour mixed with white, as
// small text looks from afar (its strokes cover only part of its line).
TColor BarColor(TColor Foreground) {
  const auto mix = [](int c) { return (c * 3 + 255 * 2) / 5; };
  return RGBColor(mix(GetRValue(Foreground)), mix(GetGValue(Foreground)),
                  mix(GetBValue(Foreground)));
}

// The bars of tiny words seen so far, drawn together while they share a colour.
class TWordBars {
public:
  explicit TWordBars(TCairoCanvas& Dest) : FDest(Dest) {}
  ~TWordBars() { Flush(); }
  TWordBars(const TWordBars&) = delete;
  TWordBars& operator=(const TWordBars&) = delete;

  // A word of a line `Cell` pixels high whose slot is W pixels wide at (X, Y).
  void Add(int X, int Y, int W, int Cell, TColor Foreground) {
    const TColor colour = BarColor(Foreground);
    if (colour != FColour)
      Flush();
    FColour = colour;
    // The middle of the line, where the small letters are; a pixel of room before the next word.
    const int h = std::max(1, (Cell + 1) / 3);
    FBars.emplace_back(X, Y + (Cell - h + 1) / 2, std::max(1, W - 1), h);
  }

  void Flush() {
    if (FBars.empty())
      return;
    FDest.Pen().SetStyle(psClear);
    FDest.Brush().SetStyle(bsSolid);
    FDest.Brush().SetColor(FColour);
    FDest.FillRects(FBars);
    FBars.clear();
  }

private:
  TCairoCanvas& FDest;
  std::vector<QRect> FBars;
  TColor FColour = clNone;
};

} // namespace

// Each word is centred in the width it was measured with, so that small differences between the
// measuring font and the drawn one do not add up along a line.
void DrawTitleWords(TCairoCanvas& Dest, const TTextDesc& Desc, int L, int T, long double z) {
  const QRect clip = Dest.ClipRect();
  const int n = std::min<int>(Desc.WordCount(), int(Desc.ItemX.size()));
  TWordWidths& widths = TWordWidths::ForThisThread();
  const std::vector<std::int32_t>& itemX = Desc.ItemX;
  const std::vector<std::int32_t>& itemY = Desc.ItemY;
  const std::vector<std::int32_t>& itemWidth = Desc.ItemWidth;
  const bool screen = Dest.Screen();
  // Pictures of words need the bitmap of a cairo surface, whose canvas draws them.
  TWordPictures* pictures =
      screen && Dest.Cairo() && Dest.Canvas()->Painter() && Dest.Canvas()->Painter()->isActive()
          ? &TWordPictures::ForThisThread()
          : nullptr;
  TWordBars bars(Dest);
  // The words of a title mostly share one style: the font is set again only when it changes.
  const TTextParams* fontStyle = nullptr;
  int fontCell = 0;
  QString fontKey;
  // The line height of the last size seen: the words of a title share a few sizes.
  std::int32_t cellSize = -1;
  int sizeCell = 0;
  for (int i = 0; i < n; ++i) {
    const TTextParams& p = Desc.ItemStyle[i].Params;
    if (p.Size != cellSize) {
      cellSize = p.Size;
      sizeCell = RoundExt(p.Size * z * 100) * 3 / 2;
    }
    const int cell = sizeCell;
    if (cell <= 0)
      continue;
    const int y = T + TruncExt(itemY[i] * z * 100) / 100;
    if (y > clip.bottom() || y + cell < clip.top())
      continue;
    if (screen && cell < TinyWordCell) {
      const int x = L + TruncExt(itemX[i] * z * 100) / 100;
      const int w = TruncExt(itemWidth[i] * z * 100) / 100;
      if (x <= clip.right() && x + w >= clip.left())
        bars.Add(x, y, w, cell, p.Foreground);
      continue;
    }
    bars.Flush();
    if (!fontStyle || cell != fontCell || p.FontName != fontStyle->FontName ||
        p.Size != fontStyle->Size || p.Style != fontStyle->Style) {
      const TDrawingFont& font = DrawingFont(p, cell);
      Dest.SetFont(font.Font);
      fontKey = font.Key;
      fontStyle = &p;
      fontCell = cell;
    }
    Dest.SetFontColor(p.Foreground);
    if (p.Background != clNone) {
      Dest.Brush().SetStyle(bsSolid);
      Dest.Brush().SetColor(p.Background);
    } else {
      Dest.Brush().SetStyle(bsClear);
    }
    const QString& text = Desc.ItemText[i];
    const int tw = widths.Width(Dest, fontKey, text);
    const int x =
        L + TruncExt(itemX[i] * z * 100) / 100 + (TruncExt(itemWidth[i] * z * 100) / 100 - tw) / 2;
    if (x > clip.right() || x + tw < clip.left())
      continue;
    if (const TWordPictures::TPicture* picture =
            pictures ? pictures->Get(Dest, fontKey, text) : nullptr) {
      Dest.Draw(x - picture->Pad, y - picture->Pad, picture->Image);
    } else {
      Dest.TextOut(x, y, text);
    }
  }
}
