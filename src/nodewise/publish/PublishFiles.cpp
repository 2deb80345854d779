/*
 * Saves a built publication as RTF or PDF. For PDF, the content is loaded into the rich-text
 * editor's QTextDocument and laid out in pages of 96-dpi pixels, with the margins on the root
 * frame. It is painted page by page into a QPdfWriter at the same resolution. Each heading's
 * layout position is then converted to a page and a height in points for AddPdfOutline. Both
 * formats go through SaveWhole, so the target file is replaced only when complete.
 */
#include "PublishFiles.h"

#include "PdfOutline.h"
#include "RichContent.h"
#include "TMap.h"
#include "TRichEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

namespace {

// QSaveFile writes to a temporary file and replaces FileName only on commit; a short write or a
// failed commit leaves the old file.
bool SaveWhole(const QString& FileName, const QByteArray& Bytes, QString& Error) {
  QSaveFile file(FileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(Bytes) != Bytes.size() || !file.commit()) {
    Error = QStringLiteral("%1 cannot be written: %2").arg(FileName, file.errorString());
    return false;
  }
  return true;
}

// The resolution the document is laid out at (QTextDocument's pixels).
constexpr int LayoutDpi = 96;
// Page margins, millimetres.
constexpr double PageMarginMM = 20;

} // namespace

// Only the publishing parameters and styles come from the map's options; the texts and page size
// keep their defaults.
TPublishOptions CurrentPublishOptions(const TMap& Map) {
  TPublishOptions o;
  const TUserParams& options = TMap::OptionsOf(&Map);
  o.Params = options.Publish;
  o.Styles = options.PubStyles;
  return o;
}

bool PublishRtf(TMap& Map, const QString& FileName, const TPublishOptions& Options,
                QString& Error) {
  TPublication publication;
  BuildPublication(Map, Options.Params, Options.Styles, Options.Texts, publication);
  return SaveWhole(FileName, WriteRtf(publication.Content, publication.Rtf), Error);
}

QByteArray PublicationPdf(const TPublication& Publication, const QPageSize& PageSize,
                          const QString& Title) {
  // The rich-text component lays the content out as the text windows show it.
  TRichEdit edit;
  edit.LoadStream(WriteRichStream(Publication.Content));
  QTextDocument& doc = *edit.Document();

  const QSizeF pagePt = PageSize.size(QPageSize::Point);
  // At 96/72, about 1.333 pixels per point, A4 (595 by 842 points) becomes about 793 by 1123
  // pixels, and the 20 mm margin about 75.6 pixels.
  const double pxPerPt = LayoutDpi / 72.0;
  const QSizeF pagePx(pagePt.width() * pxPerPt, pagePt.height() * pxPerPt);
  const double margin = PageMarginMM / 25.4 * LayoutDpi;
  QTextFrameFormat root = doc.rootFrame()->frameFormat();
  root.setMargin(margin);
  doc.rootFrame()->setFrameFormat(root);
  doc.setPageSize(pagePx);
  // Headings start a page of their own only where they would be cut; the layout places them.

  QByteArray pdf;
  {
    // The inner block ends the painter and then the writer before pdf is read, so the PDF bytes
    // are complete.
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Same resolution as the layout, so document pixels map one to one onto the page; the writer's
    // margins are zero because the root frame holds them.
    writer.setResolution(LayoutDpi);
    writer.setPageSize(PageSize);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QStringLiteral("Nodewise"));
    writer.setTitle(Title);
    QPainter painter(&writer);
    // At least one page, so an empty document still yields a page.
    const int pages = std::max(1, doc.pageCount());
    for (int page = 0; page < pages; ++page) {
      if (page > 0)
        writer.newPage();
      painter.save();
      // Page n is the strip starting at n page heights. Translating up by its top draws it at the
      // page origin, and the clip keeps lines of the neighbouring pages off it.
      const QRectF view(0, page * pagePx.height(), pagePx.width(), pagePx.height());
      painter.translate(0, -view.top());
      QAbstractTextDocumentLayout::PaintContext context;
      context.clip = view;
      painter.setClipRect(view);
      doc.documentLayout()->draw(&painter, context);
      painter.restore();
    }
  }

  // The top of every paragraph and table of the body: the root frame holds them in order.
  std::vector<double> tops;
  for (QTextFrame::iterator it = doc.rootFrame()->begin(); !it.atEnd(); ++it) {
    if (QTextFrame* frame = it.currentFrame())
      tops.push_back(doc.documentLayout()->frameBoundingRect(frame).top());
    else
      tops.push_back(doc.documentLayout()->blockBoundingRect(it.currentBlock()).top());
  }
  std::vector<TPdfBookmark> marks;
  for (const TPublishHeading& h : Publication.Headings) {
    if (h.Paragraph < 0 || h.Paragraph >= int(tops.size()))
      continue;
    const QRectF r(0, tops[size_t(h.Paragraph)], 0, 0);
    TPdfBookmark b;
    b.Title = h.Text.trimmed();
    b.Level = h.Level;
    // The page is the top divided by the page height, and Top counts points from the bottom. A top
    // of 1500 pixels on A4 is page 1, 377 pixels (283 points) down, so Top is 842 - 283 = 559.
    b.Page = int(r.top() / pagePx.height());
    b.Top = pagePt.height() - (r.top() - b.Page * pagePx.height()) / pxPerPt;
    marks.push_back(b);
  }
  // When the outline cannot be added, the PDF is kept without bookmarks.
  AddPdfOutline(pdf, marks);
  return pdf;
}

bool PublishPdf(TMap& Map, const QString& FileName, const TPublishOptions& Options,
                QString& Error) {
  TPublication publication;
  BuildPublication(Map, Options.Params, Options.Styles, Options.Texts, publication);
  return SaveWhole(FileName, PublicationPdf(publication, Options.PageSize, Map.name), Error);
}
