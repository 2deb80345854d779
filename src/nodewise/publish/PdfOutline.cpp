/*
 * Adds a bookmark outline to a finished PDF held in memory by appending an incremental update,
 * leaving the earlier bytes untouched. It reads the last trailer, indexes the objects by number,
 * walks the page tree to list the pages in order, and builds the outline tree from the bookmarks'
 * levels. The update then holds a new catalog pointing at the outline, the outline objects, an
 * xref section, and a trailer chained to the old one by /Prev.
 */
#include "PdfOutline.h"

#include <QHash>
#include <QRegularExpression>

namespace {

QByteArray PdfText(const QString& Text) {
  // UTF-16BE with its byte order mark, as a hexadecimal string: no escaping needed.
  QByteArray bytes("\xFE\xFF", 2);
  // Each UTF-16 unit is written high byte first, so characters outside the BMP go through as their
  // surrogate pairs.
  for (QChar c : Text) {
    bytes += char(c.unicode() >> 8);
    bytes += char(c.unicode() & 0xFF);
  }
  return '<' + bytes.toHex() + '>';
}

// Where each object of the file starts (the last definition of a number wins, as in an updated
// file), found in one pass.
class TObjectIndex {
public:
  explicit TObjectIndex(const QByteArray& Pdf) : FPdf(Pdf) {
    static const QByteArray tag = " 0 obj";
    for (qsizetype at = Pdf.indexOf(tag); at >= 0; at = Pdf.indexOf(tag, at + tag.size())) {
      qsizetype start = at;
      while (start > 0 && Pdf[start - 1] >= '0' && Pdf[start - 1] <= '9')
        --start;
      // A tag counts only when digits sit right before it at the start of a line or of the file,
      // so mid-line text such as stream data is skipped.
      if (start == at || (start > 0 && Pdf[start - 1] != '\n' && Pdf[start - 1] != '\r'))
        continue;
      // The offset stored is just after the tag, where the body starts.
      FStarts.insert(Pdf.mid(start, at - start).toInt(), at + tag.size());
    }
  }
  // The text of object Number (between "obj" and "endobj"), or empty.
  QByteArray Text(int Number) const {
    const qsizetype at = FStarts.value(Number, -1);
    if (at < 0)
      return {};
    const qsizetype end = FPdf.indexOf("endobj", at);
    return end < 0 ? QByteArray() : FPdf.mid(at, end - at).trimmed();
  }

private:
  const QByteArray& FPdf;
  QHash<int, qsizetype> FStarts;
};

int Reference(const QByteArray& Dict, const char* Key) {
  const QRegularExpression re(
      QString::fromLatin1("/%1\\s+(\\d+)\\s+0\\s+R").arg(QLatin1String(Key)));
  const QRegularExpressionMatch m = re.match(QString::fromLatin1(Dict));
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The page objects of a page tree in order (Qt writes one flat tree; nested ones are walked).
bool CollectPages(const TObjectIndex& Objects, int Node, std::vector<int>& Pages, int Depth = 0) {
  // The depth cap ends a cyclic or overly deep tree.
  if (Depth > 32)
    return false;
  const QByteArray dict = Objects.Text(Node);
  if (dict.isEmpty())
    return false;
  const QString text = QString::fromLatin1(dict);
  // Any node that is not /Type /Pages is taken as a page.
  if (!text.contains(QRegularExpression(QStringLiteral("/Type\\s*/Pages")))) {
    Pages.push_back(Node);
    return true;
  }
  const QRegularExpressionMatch kids =
      QRegularExpression(QStringLiteral("/Kids\\s*\\[([^\\]]*)\\]")).match(text);
  if (!kids.hasMatch())
    return false;
  QRegularExpressionMatchIterator it =
      QRegularExpression(QStringLiteral("(\\d+)\\s+0\\s+R")).globalMatch(kids.captured(1));
  while (it.hasNext())
    if (!CollectPages(Objects, it.next().captured(1).toInt(), Pages, Depth + 1))
      return false;
  return true;
}

} // namespace

bool AddPdfOutline(QByteArray& Pdf, const std::vector<TPdfBookmark>& Bookmarks) {
  if (Bookmarks.empty())
    return true;
  const qsizetype trailerAt = Pdf.lastIndexOf("trailer");
  const qsizetype startAt = Pdf.lastIndexOf("startxref");
  // startxref must follow the last trailer; otherwise the file is not in the form this update
  // needs.
  if (trailerAt < 0 || startAt < trailerAt)
    return false;
  const QByteArray trailer = Pdf.mid(trailerAt, startAt - trailerAt);
  const QRegularExpressionMatch size =
      QRegularExpression(QStringLiteral("/Size\\s+(\\d+)")).match(QString::fromLatin1(trailer));
  const int root = Reference(trailer, "Root");
  const int info = Reference(trailer, "Info");
  bool ok = false;
  // The number after 'startxref' (9 characters) is the old xref offset, which becomes /Prev of the
  // new trailer.
  const qint64 prev =
      Pdf.mid(startAt + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
  if (!size.hasMatch() || root < 0 || !ok)
    return false;
  // /Size is one past the highest object number, so new objects take firstFree for the outline
  // root and firstFree+1+i for bookmark i.
  const int firstFree = size.captured(1).toInt();
  const TObjectIndex objects(Pdf);
  QByteArray catalog = objects.Text(root);
  const int pagesRoot = Reference(catalog, "Pages");
  std::vector<int> pages;
  // The catalog is edited as text below, so it must be a single dictionary.
  if (!catalog.startsWith("<<") || !catalog.endsWith(">>") || pagesRoot < 0 ||
      !CollectPages(objects, pagesRoot, pages) || pages.empty())
    return false;

  // The tree: each item's parent is the last item before it of a lower level.
  const int n = int(Bookmarks.size());
  const int outlineNo = firstFree;
  const auto objNo = [&](int i) { return firstFree + 1 + i; };
  std::vector<int> parent(size_t(n), -1), first(size_t(n), -1), last(size_t(n), -1),
      prevSib(size_t(n), -1), nextSib(size_t(n), -1), count(size_t(n), 0);
  int topFirst = -1, topLast = -1;
  std::vector<int> stack;
  // Example: levels 1,2,2,1 give parents -1,0,0,-1. Items 1 and 2 are linked as siblings under
  // item 0, item 3 follows item 0 at the top level, and count[0] becomes 2.
  for (int i = 0; i < n; ++i) {
    while (!stack.empty() && Bookmarks[size_t(stack.back())].Level >= Bookmarks[size_t(i)].Level)
      stack.pop_back();
    const int p = stack.empty() ? -1 : stack.back();
    parent[size_t(i)] = p;
    int& firstOf = p < 0 ? topFirst : first[size_t(p)];
    int& lastOf = p < 0 ? topLast : last[size_t(p)];
    if (firstOf < 0)
      firstOf = i;
    if (lastOf >= 0) {
      nextSib[size_t(lastOf)] = i;
      prevSib[size_t(i)] = lastOf;
    }
    lastOf = i;
    // count holds every descendant, so each new item raises the count of all its ancestors.
    for (int a = p; a >= 0; a = parent[size_t(a)])
      ++count[size_t(a)];
    stack.push_back(i);
  }

  QByteArray update = "\n";
  std::vector<std::pair<int, qint64>> offsets;
  const auto object = [&](int No, const QByteArray& Body) {
    // Offsets are positions in the final file, since update is appended after Pdf.
    offsets.emplace_back(No, Pdf.size() + update.size());
    update += QByteArray::number(No) + " 0 obj\n" + Body + "\nendobj\n";
  };
  const auto ref = [](int No) { return QByteArray::number(No) + " 0 R"; };
  // Removes the closing '>>' to add the new entries; an existing /PageMode /UseNone is dropped so
  // the key is not set twice.
  catalog.chop(2);
  catalog += "/Outlines " + ref(outlineNo) + " /PageMode /UseOutlines >>";
  catalog.replace("/PageMode /UseNone", "");
  object(root, catalog);
  int topCount = 0;
  // The outline's /Count covers every item: each top-level item plus its descendants.
  for (int i = 0; i < n; ++i)
    if (parent[size_t(i)] < 0)
      topCount += 1 + count[size_t(i)];
  object(outlineNo, "<< /Type /Outlines /First " + ref(objNo(topFirst)) + " /Last " +
                        ref(objNo(topLast)) + " /Count " + QByteArray::number(topCount) + " >>");
  for (int i = 0; i < n; ++i) {
    const TPdfBookmark& b = Bookmarks[size_t(i)];
    // Page indexes out of range go to the first or last page.
    const int page = pages[size_t(std::clamp(b.Page, 0, int(pages.size()) - 1))];
    QByteArray body = "<< /Title " + PdfText(b.Title) + " /Parent " +
                      ref(parent[size_t(i)] < 0 ? outlineNo : objNo(parent[size_t(i)]));
    if (prevSib[size_t(i)] >= 0)
      body += " /Prev " + ref(objNo(prevSib[size_t(i)]));
    if (nextSib[size_t(i)] >= 0)
      body += " /Next " + ref(objNo(nextSib[size_t(i)]));
    if (first[size_t(i)] >= 0)
      body += " /First " + ref(objNo(first[size_t(i)])) + " /Last " + ref(objNo(last[size_t(i)])) +
              " /Count " + QByteArray::number(count[size_t(i)]);
    body += " /Dest [" + ref(page) + " /XYZ 0 " + QByteArray::number(b.Top, 'f', 1) + " null] >>";
    object(objNo(i), body);
  }

  const qint64 xrefAt = Pdf.size() + update.size();
  update += "xref\n";
  // There are two xref subsections: the catalog alone, then a run from outlineNo for the outline
  // and the n bookmarks, matching the order of offsets.
  update += QByteArray::number(root) + " 1\n";
  update += QByteArray::number(offsets[0].second).rightJustified(10, '0') + " 00000 n \n";
  update += QByteArray::number(outlineNo) + ' ' + QByteArray::number(n + 1) + '\n';
  for (size_t i = 1; i < offsets.size(); ++i)
    update += QByteArray::number(offsets[i].second).rightJustified(10, '0') + " 00000 n \n";
  update += "trailer\n<< /Size " + QByteArray::number(firstFree + n + 1) + " /Root " + ref(root);
  if (info >= 0)
    update += " /Info " + ref(info);
  update += " /Prev " + QByteArray::number(prev) + " >>\nstartxref\n" + QByteArray::number(xrefAt) +
            "\n%%EOF\n";
  Pdf += update;
  return true;
}
