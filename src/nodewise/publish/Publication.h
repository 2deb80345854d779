#pragma once

// The published document of a map: its name as a heading, a picture of the whole map, every node
// and relation in reading order as styled paragraphs (with small pictures of the nodes and
// outline numbers), the nodes' deep texts and links, and the map's properties. The options and
// the eight paragraph styles are the user's publishing preferences: styles 1 to 6 for the levels
// of nodes (deeper ones take 6), 7 for relations, 8 for every paragraph in the simple style.
//
// The document is rich content of the rich-text component, which writes it as RTF or lays it
// out for PDF; the headings (the map's name, the nodes, the properties) are listed with their
// outline levels for the bookmarks of a PDF. Relations without a title are left out.

#include "RtfWriter.h"
#include "UserParams.h"

#include <QString>

#include <array>
#include <vector>

class TMap;

// Texts of the document that are not the map's: the window fills them in the user's language.
struct TPublishTexts {
  QString LinksHeading = QStringLiteral("Links");
  QString PropertiesHeading = QStringLiteral("Map properties");
  QString NameLabel = QStringLiteral("Name");
  QString AuthorLabel = QStringLiteral("Author");
  QString ClassLabel = QStringLiteral("Class");
  QString DateLabel = QStringLiteral("Date");
  QString CommentsLabel = QStringLiteral("Comments");
};

struct TPublishHeading {
  QString Text;
  int Paragraph = 0; // index into Content.Body
  int Level = 0;     // 0 the top
};

struct TPublication {
  TRichContent Content;
  TRtfOptions Rtf; // the title and, per paragraph, the heading levels and the rule
  std::vector<TPublishHeading> Headings;
};

// The numbering of node paragraphs: the reading levels met so far and a counter for each.
class TOutlineNumbering {
public:
  static constexpr int MaxPositions = 21;
  // An entry of reading level 0 starts the list of levels again (its counter is kept).
  void ResetLevels() { FLevels.clear(); }
  // The position in the level list of an entry of reading level L (appended when deeper than
  // the last one); beyond MaxPositions the last position is used again.
  int Position(int Level);
  // Counts the position up and gives "2.1.3. " for counters 2, 1, 3.
  QString Number(int Position);

private:
  std::vector<int> FLevels;
  std::array<int, MaxPositions> FCounters{};
};

// Builds the document of Map. The map's reading order is built first when it has none (the
// caller records the undo state); the reading marks say which elements were written while the
// document is built, and are cleared when it is done. The map picture is made at scale 2, or
// smaller so that it is at most 2,000 pixels wide: it is shown 500 pixels wide.
void BuildPublication(TMap& Map, const TPublishParams& Params,
                      const std::array<TTextParams, PubStyleCount>& Styles,
                      const TPublishTexts& Texts, TPublication& Out);
