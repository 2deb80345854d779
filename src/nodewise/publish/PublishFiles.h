#pragma once

// The published document of a map saved as a file: RTF for word processors, or PDF with the
// pictures, selectable text and the headings as bookmarks. Each file is written beside its name
// and put in place only when complete; a failure leaves whatever was there and says why.

#include "Publication.h"

#include <QPageSize>
#include <QString>

class TMap;

struct TPublishOptions {
  TPublishParams Params;
  std::array<TTextParams, PubStyleCount> Styles;
  TPublishTexts Texts;
  QPageSize PageSize = QPageSize(QPageSize::A4); // PDF
};

// The publishing preferences of the options the map was given (the built-in ones without).
TPublishOptions CurrentPublishOptions(const TMap& Map);

bool PublishRtf(TMap& Map, const QString& FileName, const TPublishOptions& Options, QString& Error);
bool PublishPdf(TMap& Map, const QString& FileName, const TPublishOptions& Options, QString& Error);

// The PDF of a publication, bookmarks included (exposed for the benchmarks and tests).
QByteArray PublicationPdf(const TPublication& Publication, const QPageSize& PageSize,
                          const QString& Title);
