/*
 * Builds the map that the publish tests print and gives them helpers to check what they read back.
 * Node places a node at the map's pointer with a rich title, and Relation adds a titled arrow.
 * BuildFixture combines the two with a deep text, links and map properties, then creates the
 * structure and its default reading order. ReadingTitles walks that order, so BuildFixture must
 * run first. RunProgram runs an outside reader with a bounded wait, and WithoutAstralCharacters
 * and FindInOrder prepare and check the text it extracts.
 */
#include "PublishTestUtil.h"

#include "RichTextBridge.h"
#include "TArrow.h"
#include "TMapObj.h"
#include "TSituation.h"
#include "TStructure.h"

#include <QProcess>

namespace pubtest {

namespace {

TMapObj* Node(TMap& Map, TRichEdit& RichEdit, const QString& Title, int X, int Y) {
  // The pointer is set before AddNewObject, which is given no position of its own.
  Map.SetPointer(X, Y);
  TMapObj* o = Map.AddNewObject();
  o->SetText(Title, MakeRichText(&RichEdit, Title, o->TitleParams), true, {}, false,
             QStringLiteral("en-GB"));
  return o;
}

void Relation(TMap& Map, TRichEdit& RichEdit, TMapObj* A, TMapObj* B, const QString& Title) {
  TArrow* a = Map.AddNewArrow(A, B);
  a->SetText(Title, MakeRichText(&RichEdit, Title, a->TitleParams), true, QStringLiteral("en-GB"));
}

} // namespace

void BuildFixture(TMap& Map, TRichEdit& RichEdit) {
  // The title is literal RTF syntax held as plain text, so the published file must show these
  // control words and braces rather than obey them.
  TMapObj* water = Node(Map, RichEdit, QStringLiteral("Water {\\b1 not bold} \\par"), 0, 0);
  TMapObj* rain = Node(Map, RichEdit, QStringLiteral("Rain \u2614 caf\u00e9"), -20000, 15000);
  TMapObj* sea = Node(Map, RichEdit, QStringLiteral("The sea \U0001F30A"), 0, 30000);
  TMapObj* sun = Node(Map, RichEdit, QStringLiteral("Sun"), 40000, 0);
  TMapObj* heat = Node(Map, RichEdit, QStringLiteral("Heat"), 40000, 20000);
  Relation(Map, RichEdit, water, rain, QStringLiteral("falls as"));
  Relation(Map, RichEdit, rain, sea, QStringLiteral("fills"));
  Relation(Map, RichEdit, water, sea, QStringLiteral("flows into"));
  Relation(Map, RichEdit, sun, heat, QStringLiteral("gives"));

  TTextParams deep;
  deep.Size = 12;
  const QString deepText =
      QStringLiteral("Water covers most of the Earth.\nIt is {never} lost: \\it goes round.");
  // Title and TitleText are passed back unchanged, so only the deep text is added.
  water->SetText(water->Title, water->TitleText, true, MakeRichText(&RichEdit, deepText, deep),
                 true, QStringLiteral("en-GB"));
  for (const auto& [type, name, uri] :
       {std::tuple{"web", "Water cycle", "https://example.org/water"},
        std::tuple{"map", "Clouds", "clouds.nw"}}) {
    auto link = std::make_unique<TLink>();
    link->lType = QString::fromLatin1(type);
    link->name = QString::fromLatin1(name);
    link->URI = QString::fromLatin1(uri);
    water->Links.push_back(std::move(link));
  }
  Map.name = QStringLiteral("The water cycle");
  Map.MapProps.MapName = QStringLiteral("The water cycle");
  Map.MapProps.Author = QStringLiteral("Ada");
  Map.MapProps.Comments = QStringList{QStringLiteral("For the third class.")};
  Map.ResetSelection();
  Map.Pointing = false;
  TStructure& s = *Map.Situation->Structure;
  // The reading order exists only after these two calls, and ReadingTitles depends on it.
  s.AutoCreate();
  s.SetDefaultReadOrder();
}

QStringList ReadingTitles(TMap& Map) {
  QStringList titles;
  const TReadOrder& order = *Map.Situation->Structure->ReadOrder;
  for (int n = 0; n < order.Count(); ++n) {
    // Only object and arrow entries carry a title; any other kind of entry is skipped.
    const TReadElementType kind = TReadOrder::ElementType(order.GetItemType(n));
    if (kind == rtObject)
      titles << Map.Situation->GetObjectByID(order.GetItemID(n))->Title;
    else if (kind == rtArrow)
      titles << Map.Situation->GetArrowByID(order.GetItemID(n))->Title;
  }
  return titles;
}

TRun RunProgram(const QString& Program, const QStringList& Args, const QString& WorkDir,
                int TimeoutMs) {
  QProcess p;
  if (!WorkDir.isEmpty())
    p.setWorkingDirectory(WorkDir);
  p.start(Program, Args);
  TRun r;
  // On timeout the process is killed and reaped, and r keeps Status -1 with empty output, so a
  // hung reader fails the caller's status check.
  if (!p.waitForFinished(TimeoutMs)) {
    p.kill();
    p.waitForFinished(10000);
    return r;
  }
  // A crash reports -1 instead of an exit code.
  r.Status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.Out = p.readAllStandardOutput();
  r.Err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

QString WithoutAstralCharacters(const QString& Text) {
  QString t;
  // isSurrogate is true for both halves of a pair, so the whole astral character goes. Example:
  // the wave in "The sea " leaves "The sea ", which simplified gives "The sea".
  for (QChar c : Text)
    if (!c.isSurrogate())
      t += c;
  return t.simplified();
}

QString FindInOrder(const QString& Text, const QStringList& Needles) {
  qsizetype at = 0;
  for (const QString& n : Needles) {
    // Each search starts where the previous match ended, so order is enforced. Example: needles
    // {"a", "b"} in "ba" find "a" at 1, search for "b" from 2, and return "b".
    const qsizetype found = Text.indexOf(n, at);
    if (found < 0)
      return n;
    at = found + n.size();
  }
  return {};
}

} // namespace pubtest
