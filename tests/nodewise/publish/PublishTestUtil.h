#pragma once

// A map to publish, and the independent readers of what was published, run as processes with
// bounded waits.

#include "TMap.h"
#include "TRichEdit.h"

#include <QString>
#include <QStringList>

namespace pubtest {

// Water -> Rain -> The sea, Water -> The sea (so The sea is read twice), and a second start
// Sun -> Heat. Water has a deep text and two links; titles hold RTF control words, braces and
// characters beyond the code page; the map has its properties.
void BuildFixture(TMap& Map, TRichEdit& RichEdit);

// The titles of the map's reading order, as the readers must find them.
QStringList ReadingTitles(TMap& Map);

struct TRun {
  int Status = -1;
  QByteArray Out;
  QString Err;
};
// Runs Program with a bounded wait (in WorkDir when given).
TRun RunProgram(const QString& Program, const QStringList& Args, const QString& WorkDir = {},
                int TimeoutMs = 120000);

// The text without characters beyond the Basic Multilingual Plane (which readers show in ways of
// their own), blanks simplified.
QString WithoutAstralCharacters(const QString& Text);

// Each of Needles in Text, in this order; the first missing one otherwise.
QString FindInOrder(const QString& Text, const QStringList& Needles);

} // namespace pubtest
