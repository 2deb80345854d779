/*
 * Turns freedesktop icon names into icons by trying three sources in turn: the current icon theme,
 * pictures the program draws itself, then the Qt style's standard pixmaps. Each result, empty or
 * not, is kept in a per-name cache for the life of the process, so SetUpIconTheme has to run
 * before the first AppIcon call, or names already looked up keep their icon from the earlier
 * theme. The glyph functions draw parameterised icons for menu buttons through the same Drawn
 * helper. ApplicationIcon reads a resource that is only found once SetUpIconTheme has registered
 * the program's resources.
 */
#include "AppIcons.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

#include <cmath>
#include <functional>

namespace {

// Pictures at 1x and 2x, so that the buttons stay sharp on high-resolution screens.
QIcon Drawn(const std::function<void(QPainter&)>& Draw) {
  QIcon icon;
  // Each pixmap is 24 logical units square at its scale, so every Draw callback works in one 24x24
  // space; scale 2 gives a 48x48 pixmap and scale 3 a 72x72 one.
  for (int scale : {1, 2, 3}) {
    QPixmap pm(24 * scale, 24 * scale);
    pm.setDevicePixelRatio(scale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    Draw(p);
    p.end();
    // QIcon picks among the added pixmaps by size and device pixel ratio when it is painted.
    icon.addPixmap(pm);
  }
  return icon;
}

const QColor Ink(0x31, 0x36, 0x3b); // the dark grey of the breeze icons

// Found is set because the value returned on a miss, SP_CustomBase, is not a usable picture;
// callers must test Found before using the result.
QStyle::StandardPixmap StandardFallback(const QString& Name, bool& Found) {
  static const QHash<QString, QStyle::StandardPixmap> map = {
      {QStringLiteral("document-new"), QStyle::SP_FileIcon},
      {QStringLiteral("document-open"), QStyle::SP_DialogOpenButton},
      {QStringLiteral("document-open-recent"), QStyle::SP_DirOpenIcon},
      {QStringLiteral("document-save"), QStyle::SP_DialogSaveButton},
      {QStringLiteral("document-save-as"), QStyle::SP_DialogSaveButton},
      {QStringLiteral("document-close"), QStyle::SP_DialogCloseButton},
      {QStringLiteral("application-exit"), QStyle::SP_DialogCloseButton},
      {QStringLiteral("edit-undo"), QStyle::SP_ArrowBack},
      {QStringLiteral("edit-redo"), QStyle::SP_ArrowForward},
      {QStringLiteral("edit-delete"), QStyle::SP_TrashIcon},
      {QStringLiteral("document-properties"), QStyle::SP_FileDialogInfoView},
      {QStringLiteral("help-about"), QStyle::SP_MessageBoxInformation},
      {QStringLiteral("view-fullscreen"), QStyle::SP_TitleBarMaxButton},
      {QStringLiteral("view-presentation"), QStyle::SP_MediaPlay},
      {QStringLiteral("media-playback-start"), QStyle::SP_MediaPlay},
      {QStringLiteral("media-playback-stop"), QStyle::SP_MediaStop},
      {QStringLiteral("media-skip-backward"), QStyle::SP_MediaSkipBackward},
      {QStringLiteral("media-seek-backward"), QStyle::SP_MediaSeekBackward},
      {QStringLiteral("media-seek-forward"), QStyle::SP_MediaSeekForward},
      {QStringLiteral("object-order-front"), QStyle::SP_ArrowUp},
      {QStringLiteral("object-order-back"), QStyle::SP_ArrowDown},
      {QStringLiteral("document-export"), QStyle::SP_DialogSaveButton},
  };
  const auto it = map.constFind(Name);
  Found = it != map.constEnd();
  return Found ? it.value() : QStyle::SP_CustomBase;
}

// The program's own pictures of the names that have no standard picture.
QIcon OwnPicture(const QString& Name) {
  // The lambdas capture pen and Name by reference; this holds because Drawn runs the callback at
  // once, before OwnPicture returns.
  const QPen pen(Ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  if (Name == QLatin1String("draw-rectangle"))
    return Drawn([&](QPainter& p) {
      p.setPen(pen);
      p.drawRect(QRectF(3.5, 6.5, 17, 11));
    });
  if (Name == QLatin1String("draw-rectangle-rounded"))
    return Drawn([&](QPainter& p) {
      p.setPen(pen);
      p.drawRoundedRect(QRectF(3.5, 6.5, 17, 11), 4, 4);
    });
  if (Name == QLatin1String("draw-ellipse"))
    return Drawn([&](QPainter& p) {
      p.setPen(pen);
      p.drawEllipse(QRectF(3.5, 6.5, 17, 11));
    });
  // All four zoom names share the magnifier; zoom-in and zoom-out get the horizontal bar, only
  // zoom-in adds the vertical one, and the other two draw a 1 or a square inside the lens.
  if (Name == QLatin1String("zoom-in") || Name == QLatin1String("zoom-out") ||
      Name == QLatin1String("zoom-fit-best") || Name == QLatin1String("zoom-original"))
    return Drawn([&](QPainter& p) {
      p.setPen(pen);
      p.drawEllipse(QRectF(3.5, 3.5, 12, 12));
      p.drawLine(QPointF(14, 14), QPointF(20.5, 20.5));
      if (Name != QLatin1String("zoom-original") && Name != QLatin1String("zoom-fit-best"))
        p.drawLine(QPointF(6.5, 9.5), QPointF(12.5, 9.5));
      if (Name == QLatin1String("zoom-in"))
        p.drawLine(QPointF(9.5, 6.5), QPointF(9.5, 12.5));
      if (Name == QLatin1String("zoom-original"))
        p.drawText(QRectF(3.5, 3.5, 12, 12), Qt::AlignCenter, QStringLiteral("1"));
      if (Name == QLatin1String("zoom-fit-best"))
        p.drawRect(QRectF(6.5, 6.5, 6, 6));
    });
  if (Name == QLatin1String("list-add") || Name == QLatin1String("node-add"))
    return Drawn([&](QPainter& p) {
      p.setPen(pen);
      p.drawRoundedRect(QRectF(2.5, 6.5, 13, 9), 3, 3);
      p.drawLine(QPointF(19, 14), QPointF(19, 22));
      p.drawLine(QPointF(15, 18), QPointF(23, 18));
    });
  if (Name == QLatin1String("draw-connector"))
    return Drawn([&](QPainter& p) {
      p.setPen(pen);
      p.drawRect(QRectF(2.5, 2.5, 7, 5));
      p.drawRect(QRectF(14.5, 16.5, 7, 5));
      p.drawLine(QPointF(6, 8), QPointF(18, 16));
    });
  if (Name == QLatin1String("insert-table"))
    return Drawn([&](QPainter& p) {
      p.setPen(pen);
      p.drawRect(QRectF(3.5, 4.5, 17, 15));
      p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
      p.drawLine(QPointF(3.5, 14.5), QPointF(20.5, 14.5));
      p.drawLine(QPointF(9.5, 4.5), QPointF(9.5, 19.5));
      p.drawLine(QPointF(14.5, 4.5), QPointF(14.5, 19.5));
    });
  if (Name == QLatin1String("draw-text") || Name == QLatin1String("format-font-size-more") ||
      Name == QLatin1String("format-font-size-less") ||
      Name == QLatin1String("format-text-uppercase"))
    return Drawn([&](QPainter& p) {
      QFont f = p.font();
      // format-font-size-less draws a smaller 11-pixel letter, so the letter's size shows the
      // direction; the other names use 16 pixels.
      f.setPixelSize(Name == QLatin1String("format-font-size-less") ? 11 : 16);
      f.setBold(true);
      p.setFont(f);
      p.setPen(Ink);
      const QString text = Name == QLatin1String("format-text-uppercase") ? QStringLiteral("Aa")
                                                                          : QStringLiteral("A");
      p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, text);
      if (Name == QLatin1String("format-font-size-more"))
        p.drawText(QRectF(14, 0, 10, 10), Qt::AlignCenter, QStringLiteral("+"));
      if (Name == QLatin1String("format-font-size-less"))
        p.drawText(QRectF(14, 0, 10, 10), Qt::AlignCenter, QStringLiteral("-"));
    });
  if (Name == QLatin1String("transform-browse"))
    return Drawn([&](QPainter& p) {
      p.setPen(pen);
      p.drawLine(QPointF(12, 3), QPointF(12, 21));
      p.drawLine(QPointF(3, 12), QPointF(21, 12));
      for (const QPointF& tip :
           {QPointF(12, 3), QPointF(12, 21), QPointF(3, 12), QPointF(21, 12)}) {
        // The arrowhead runs back from each tip a third of the way toward the centre, turned both
        // ways. For tip (12,3), d = (0,9)/9*3 = (0,3), so the two strokes go to (15,6) and (9,6).
        const QPointF d = (QPointF(12, 12) - tip) / 9 * 3;
        p.drawLine(tip, tip + d + QPointF(d.y(), d.x()));
        p.drawLine(tip, tip + d - QPointF(d.y(), d.x()));
      }
    });
  if (Name == QLatin1String("edit-copy") || Name == QLatin1String("edit-paste") ||
      Name == QLatin1String("edit-cut") || Name == QLatin1String("edit-select-all") ||
      Name == QLatin1String("edit-select-none"))
    return Drawn([&](QPainter& p) {
      p.setPen(pen);
      p.drawRect(QRectF(4.5, 3.5, 11, 14));
      // Only copy and paste draw a second, offset sheet; cut and both select names show a single
      // sheet.
      if (Name == QLatin1String("edit-copy") || Name == QLatin1String("edit-paste"))
        p.drawRect(QRectF(8.5, 6.5, 11, 14));
    });
  // A null icon sends AppIcon on to the style's standard pixmaps.
  return {};
}

} // namespace

// The program's resources live in a static library; they are registered by hand.
static void InitAppResources() {
  // Q_INIT_RESOURCE must be called outside any namespace, hence this file-scope function rather
  // than one in the anonymous namespace.
  Q_INIT_RESOURCE(app);
}

void SetUpIconTheme() {
  // The static's initialiser runs InitAppResources only on the first call, however often
  // SetUpIconTheme is called.
  static const bool resources = (InitAppResources(), true);
  (void)resources;
  // A desktop without a theme of its own (or a bare X server) still gets the free theme the
  // program is installed with; a desktop theme that lacks an icon borrows it from there.
  const QString name = QIcon::themeName();
  // A theme the desktop really names is kept; only an empty name or the bare hicolor base theme is
  // replaced.
  if (name.isEmpty() || name == QLatin1String("hicolor"))
    QIcon::setThemeName(QStringLiteral("breeze"));
  // The fallback theme is set on its own, so a named desktop theme that lacks an icon still finds
  // it in breeze.
  if (QIcon::fallbackThemeName().isEmpty() ||
      QIcon::fallbackThemeName() == QLatin1String("hicolor"))
    QIcon::setFallbackThemeName(QStringLiteral("breeze"));
}

QIcon AppIcon(const QString& Name) {
  static QHash<QString, QIcon> cache;
  // The cache is tested first, so each name goes through the theme, picture and style lookups at
  // most once.
  if (const auto it = cache.constFind(Name); it != cache.constEnd())
    return it.value();
  QIcon icon = QIcon::fromTheme(Name);
  // The program's own pictures are tried before the style's, since the style's pixmaps only
  // roughly match the names.
  if (icon.isNull())
    icon = OwnPicture(Name);
  if (icon.isNull()) {
    bool found = false;
    const QStyle::StandardPixmap sp = StandardFallback(Name, found);
    if (found)
      icon = QApplication::style()->standardIcon(sp);
  }
  // Misses are stored too, as null icons, so a name with no picture anywhere is not looked up
  // again.
  cache.insert(Name, icon);
  return icon;
}

QIcon TextPosGlyph(int Layout) {
  return Drawn([Layout](QPainter& p) {
    p.setPen(QPen(Ink, 1.4));
    // Layout 1 uses a wide box, 2 a box in the upper half, 3 a box in the lower half; any other
    // value gets a centred box.
    const QRectF box = Layout == 1   ? QRectF(3.5, 5.5, 17, 13)
                       : Layout == 2 ? QRectF(5.5, 2.5, 13, 10)
                       : Layout == 3 ? QRectF(5.5, 11.5, 13, 10)
                                     : QRectF(5.5, 6.5, 13, 11);
    p.drawRoundedRect(box, 2.5, 2.5);
    // Layout 0 stops after the empty box, so no text lines are drawn.
    if (Layout == 0)
      return;
    p.setPen(QPen(QColor(0x3d, 0xae, 0xe9), 2, Qt::SolidLine, Qt::RoundCap));
    // The two text strokes go inside the box for 1 (y 12), below the upper box for 2 (y 18) and
    // above the lower box for 3 (y 6); they are drawn at y-1.5 and y+2.
    const double y = Layout == 1 ? 12 : Layout == 2 ? 18 : 6;
    p.drawLine(QPointF(7, y - 1.5), QPointF(17, y - 1.5));
    p.drawLine(QPointF(8.5, y + 2), QPointF(15.5, y + 2));
  });
}

QIcon PenWidthGlyph(int Width) {
  return Drawn([Width](QPainter& p) {
    // Width 0 is a 1.5 dashed line; otherwise the stroke is 1 + 1.6 * Width, so 1, 2 and 3 give
    // 2.6, 4.2 and 5.8.
    QPen pen(Ink, Width == 0 ? 1.5 : 1.0 + 1.6 * Width, Width == 0 ? Qt::DashLine : Qt::SolidLine,
             Qt::FlatCap);
    p.setPen(pen);
    p.drawLine(QPointF(3, 12), QPointF(21, 12));
  });
}

QIcon ArrowsGlyph(int Type) {
  return Drawn([Type](QPainter& p) {
    p.setPen(QPen(Ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(3, 12), QPointF(21, 12));
    p.setBrush(Ink);
    // Type is read as bits: bit 1 fills a head at the right end, bit 2 one at the left, and 3 sets
    // both.
    if (Type & 1)
      p.drawPolygon(QPolygonF({QPointF(21.5, 12), QPointF(15, 8), QPointF(15, 16)}));
    if (Type & 2)
      p.drawPolygon(QPolygonF({QPointF(2.5, 12), QPointF(9, 8), QPointF(9, 16)}));
  });
}

QIcon ApplicationIcon() {
  // The icon is built on the first call only and then shared by every later caller.
  static const QIcon icon(QStringLiteral(":/nodewise/icons/nodewise.svg"));
  return icon;
}
