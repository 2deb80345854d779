#pragma once

// Bookmarks (the outline) added to a finished PDF file as an incremental update: the file's
// objects stay as they are, a new catalog names the outline, and the outline's items point at
// places on the pages. Qt's PDF writer has no outline of its own.

#include <QByteArray>
#include <QString>

#include <vector>

struct TPdfBookmark {
  QString Title;
  int Level = 0;  // 0 the top; an item is a child of the last item of a lower level before it
  int Page = 0;   // from 0
  double Top = 0; // points from the bottom of the page, where the view starts
};

// False, with the bytes unchanged, when the file is not laid out as Qt's PDF writer lays it out
// (a classic cross-reference table, one page tree).
bool AddPdfOutline(QByteArray& Pdf, const std::vector<TPdfBookmark>& Bookmarks);
