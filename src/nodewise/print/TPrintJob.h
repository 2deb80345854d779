#pragma once

// What the user chose to print, in the terms TMap::PrintMap takes, and the limits of the choice.

#include <QString>

struct TPrintJob {
  bool Poster = false;
  int SheetsX = 1; // across
  int SheetsY = 1; // down
  // Fractions of the sheet; used on one sheet only.
  double MrgTop = 0;
  double MrgLeft = 0;
  double MrgRight = 0;
  double MrgBottom = 0;
  int Copies = 1;
  bool Landscape = false;

  static constexpr int MaxCopies = 99;
  static constexpr int MaxSheetsEachWay = 100;
  static constexpr int MaxSheets = 100;

  int SheetCount() const { return Poster ? SheetsX * SheetsY : 1; }
  // Empty when the job can be printed; otherwise why not, for the user.
  QString Problem() const;
};
