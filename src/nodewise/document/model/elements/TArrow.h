#pragma once

// A relation: a line or arrow between two nodes of the same situation, with an optional title.

#include "MapTypes.h"
#include "TTextDesc.h"

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class TMap;
class TMapObj;
class TRichEdit;
class TCairoCanvas;

class TArrow {
public:
  // Takes the next identity; look and title style come from the user preferences, the language
  // is the user's preferred one.
  TArrow(TMap* aMap, TMapObj* aObj1, TMapObj* aObj2);
  // A relation of aMap between aObj1 and aObj2 made as a copy of Source (see Assign), without
  // first taking the defaults that Assign would overwrite.
  TArrow(TMap* aMap, TMapObj* aObj1, TMapObj* aObj2, const TArrow& Source);
  ~TArrow();
  TArrow(const TArrow&) = delete;
  TArrow& operator=(const TArrow&) = delete;

  // A deep copy of Other (identity included) except its nodes, which the creator has given;
  // the title box is measured again.
  void Assign(const TArrow& Other);

  // No trimming here, unlike nodes.
  void SetText(const QString& aTitle, const QByteArray& aTitleText, bool aHasTitle,
               const QString& aLangCode);
  const QByteArray& GetTitleText() const { return TitleText; }
  // TitleText becomes the rich text of Title in TitleParams; an empty Title empties it and
  // clears HasTitle.
  void UpdateTitleStreamFromText();
  bool StepTitleFontSize(bool Bigger);
  bool ToggleTitleCase();

  const QString& LangCode() const { return FLangCode; }
  void SetLangCode(const QString& Value) { FLangCode = NormalizeLangCode(Value); }
  bool UpperCase() const { return TitleParams.UpperCase; }
  void SetUpperCase(bool Value);

  // Whether the relation joins these two nodes, in either direction.
  bool Joins(const TMapObj* A, const TMapObj* B) const;
  bool Touches(const TMapObj* A) const { return Obj[0] == A || Obj[1] == A; }

  TRichEdit* RichEdit() const;

  // Midpoint of the end points, in map units.
  QPoint GetCenter() const;
  QSize GetSize() const { return QSize(TWidth, THeight); }
  // Lays the title out and measures its box (TWidth, THeight).
  void UpdateTextArea();
  // Recomputes the end points on the borders of both nodes (screen pixels).
  void UpdateDisplayInfo();
  // The same, from display boxes the caller has just refreshed for the current view (a paint
  // refreshes every node first; doing it again per relation end would double that work).
  void UpdateEndPoints();

  // The end points as drawn (screen pixels): while the map drags an end of its single selected
  // relation, that end follows the pointer.
  void EndsAsDrawn(QPoint& P1, QPoint& P2) const;

  // Hit test in screen pixels: within 5 pixels of the line, or on the title box as drawn.
  // A relation that is not Valid is never hit.
  bool ContainsPoint(std::int32_t X, std::int32_t Y) const;
  // The point halfway between the centres of both nodes lies in Selection (map units).
  bool IsInsideSelection(const TArea& Selection) const;
  // Widens Selection (map units) to hold both end points and the title box.
  void UpdateSelection(TArea& Selection) const;

  // Border points, screen pixels. Rectangle: centre C, half sizes LX, LY, corner radius R
  // (0 for sharp corners), toward P; the result in (RX, RY). False when no point was found.
  static bool GetLineOnRectPoint(int PX, int PY, int CX, int CY, int LX, int LY, int R, int& RX,
                                 int& RY);
  static bool GetLineOnEllipsePoint(int PX, int PY, int CX, int CY, int LX, int LY, int& RX,
                                    int& RY);
  // Crossings of the line (x1, y1)-(x2, y2) with the circle around (CX, CY) of radius R; A is
  // the one with the smaller x.
  static bool GetLineOnCirclePoints(int x1, int y1, int x2, int y2, int CX, int CY, int R, int& AX,
                                    int& AY, int& BX, int& BY);
  static bool SolveEquation(long double A, long double B, long double C, long double& x1,
                            long double& x2);
  // The point at distance d from P toward Q (P itself when they coincide): grab handles.
  static QPoint PointTowards(QPoint P, QPoint Q, int d);

  // Takes the fields flagged in Mask from NewParams.
  void Apply(const TArrowParams& NewParams, const TArrowParamsMask& Mask);

  // Line, title, tips and title mark at the end points of the last display update.
  void Paint(TCairoCanvas& Dest, bool DrawSel);
  // A filled triangle in the pen's colour with its tip at P1, Thickness long, opening toward P2.
  void DrawTip(TCairoCanvas& Dest, QPoint P1, int Thickness, QPoint P2);

  TMap* Map = nullptr;                           // not owned
  std::array<TMapObj*, 2> Obj{nullptr, nullptr}; // first and second node, not owned
  std::unique_ptr<TTextDesc> TextDesc;
  std::int32_t TWidth = 0; // title box, map units
  std::int32_t THeight = 0;
  std::int64_t ID = 0;
  std::array<std::int32_t, 4> Point{0, 0, 0, 0}; // start x, y; end x, y (screen pixels)
  bool Valid = false;                            // both end points could be computed
  bool Selected = false;
  QString Title;
  TTextParams TitleParams;
  QByteArray TitleText;
  bool HasTitle = false;
  TArrowParams Params;
  bool Visited = false;
  std::int32_t nVisits = 0;

private:
  QString FLangCode = DefaultLangCode;
};
