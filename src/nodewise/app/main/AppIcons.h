#pragma once

// Icons of the map editor: the desktop's freedesktop icon theme (breeze when the desktop names
// none), each with a fallback drawn by the program so that no button is ever blank.

#include <QIcon>

// Chooses the icon theme once, before the first icon is asked for.
void SetUpIconTheme();

// The theme icon of a freedesktop name, or the program's own picture of it.
QIcon AppIcon(const QString& Name);

// Glyphs of the right panel's menu buttons, drawn by the program.
QIcon TextPosGlyph(int Layout); // 0 hidden, 1 inside, 2 under, 3 over
QIcon PenWidthGlyph(int Width); // 0 dashed, 1..3 thin to thick
QIcon ArrowsGlyph(int Type);    // 0 none, 1 right, 2 left, 3 both

// The application icon (window icon, desktop file).
QIcon ApplicationIcon();
