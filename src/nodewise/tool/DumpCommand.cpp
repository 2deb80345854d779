/*
 * Implements the dump and save commands of the command-line tool. Both parse their arguments
 * through TToolCommand, build a TMap over a local TRichEdit, and load through LoadForTool, which
 * runs CheckMapFile before the map's own silent load and prints one reason line on failure. Dump
 * then turns the map into JSON with MapToJson and prints it indented; save writes the loaded map
 * to the second file with SaveToFile. MapToJson walks the situation's objects, arrows, tables and
 * reading order through small helpers. It calls IDsToIndexes on the situation, so it also changes
 * the map it reads.
 */
#include "DumpCommand.h"

#include "MapFile.h"
#include "TCairoImage.h"
#include "TMap.h"
#include "TPicture.h"
#include "TRichEdit.h"

#include <ToolCommandLine.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>

namespace nwtool {

namespace {

// Colours are written as plain JSON integers through qint64.
QJsonValue Color(TColor c) {
  return QJsonValue(qint64(c));
}

QJsonObject TitleParamsJson(const TTextParams& p) {
  return QJsonObject{
      {QStringLiteral("FontName"), p.FontName},
      {QStringLiteral("Size"), p.Size},
      {QStringLiteral("Style"), int(p.Style)},
      {QStringLiteral("UpperCase"), p.UpperCase},
      {QStringLiteral("Alignment"), int(p.Alignment)},
      {QStringLiteral("Foreground"), Color(p.Foreground)},
      {QStringLiteral("Background"), Color(p.Background)},
  };
}

// The picture as a save stores it: its extension in capitals and its byte count.
void PictureJson(const TMapObj& obj, QString& ext, qint64& size) {
  // Both outputs are reset first, so an object with no picture gives an empty extension and size
  // 0.
  ext.clear();
  size = 0;
  // A Cairo image counts as PNG when flagged so, or when it is not flagged SVG and its bytes begin
  // with the PNG signature; any other non-empty buffer is labelled SVG.
  if (const TCairoImage* cairo = obj.CairoImage()) {
    size = cairo->Buffer().size();
    const bool png = cairo->IsPNG() || (!cairo->IsSVG() && cairo->Buffer().startsWith("\x89PNG"));
    // An empty buffer gives no extension, in both branches, so ImageExt is empty whenever
    // ImageSize is 0.
    ext = size > 0 ? QString(png ? QStringLiteral(".PNG") : QStringLiteral(".SVG")) : QString();
  } else if (const TPicture* picture = obj.VCLImage()) {
    size = picture->Bytes().size();
    ext = size > 0 ? picture->Extension().toUpper() : QString();
  }
}

// Deep text is kept as a rich-text stream and is loaded into the map's rich-edit component to get
// its plain text, replacing whatever the component held. A null component, an empty stream and a
// failed load all give an empty string.
QString PlainText(TRichEdit* richEdit, const QByteArray& stream) {
  if (!richEdit || stream.isEmpty() || !richEdit->LoadStream(stream))
    return {};
  return richEdit->PlainText();
}

// One JSON object per node. Area is the array [x1, y1, x2, y2], and ImageExt and ImageSize come
// from PictureJson rather than from the stored parameters.
QJsonObject NodeJson(TMap& map, const TMapObj& obj) {
  const TAreaInfo& a = obj.AreaInfo;
  QString ext;
  qint64 size = 0;
  PictureJson(obj, ext, size);
  QJsonArray links;
  // Links are written in the object's own list order.
  for (const auto& link : obj.Links)
    links.append(QJsonObject{{QStringLiteral("Icon"), link->Icon},
                             {QStringLiteral("lType"), link->lType},
                             {QStringLiteral("name"), link->name},
                             {QStringLiteral("URI"), link->URI}});
  return QJsonObject{
      {QStringLiteral("Area"), QJsonArray{a.Area.x1, a.Area.y1, a.Area.x2, a.Area.y2}},
      {QStringLiteral("ImageWidth"), a.ImageWidth},
      {QStringLiteral("ImageHeight"), a.ImageHeight},
      {QStringLiteral("TextWidth"), a.TextWidth},
      {QStringLiteral("TextHeight"), a.TextHeight},
      {QStringLiteral("ObjType"), obj.Params.ObjType},
      {QStringLiteral("TextLayout"), obj.Params.TextLayout},
      {QStringLiteral("BrushColor"), Color(obj.Params.BrushColor)},
      {QStringLiteral("PenColor"), Color(obj.Params.PenColor)},
      {QStringLiteral("PenWidth"), obj.Params.PenWidth},
      {QStringLiteral("ImageFile"), obj.Params.ImageFile},
      {QStringLiteral("Transparent"), obj.Params.Transparent},
      {QStringLiteral("CustomImg"), obj.Params.CustomImg},
      {QStringLiteral("FrameImage"), obj.Params.FrameImage},
      {QStringLiteral("ImageExt"), ext},
      {QStringLiteral("ImageSize"), size},
      {QStringLiteral("TitleParams"), TitleParamsJson(obj.TitleParams)},
      {QStringLiteral("Title"), obj.Title},
      {QStringLiteral("HasTitle"), obj.HasTitle},
      {QStringLiteral("HasDeep"), obj.HasDeep},
      {QStringLiteral("DeepText"), PlainText(map.RichEdit, obj.DeepText)},
      {QStringLiteral("ChildCnt"), obj.ChildCnt},
      {QStringLiteral("LangCode"), obj.LangCode()},
      {QStringLiteral("Links"), links},
      {QStringLiteral("TableID"), obj.TableID},
      {QStringLiteral("TableRow"), obj.TableRow},
      {QStringLiteral("TableCol"), obj.TableCol},
  };
}

// Row heights and column widths become JSON arrays in vector order.
QJsonArray IntArray(const std::vector<std::int32_t>& values) {
  QJsonArray a;
  for (std::int32_t v : values)
    a.append(v);
  return a;
}

// The one-line reason why a file cannot be used, or empty.
QString CheckReason(const QString& fileName) {
  // Only these two results of CheckMapFile give a reason; any other result gives an empty string
  // and lets the load go ahead. A non-map result is split by whether the path exists, so a missing
  // file reads "no such file".
  switch (CheckMapFile(fileName)) {
  case cmfNotAMapFile:
    return QFileInfo::exists(fileName) ? QStringLiteral("not a map file")
                                       : QStringLiteral("no such file");
  case cmfNewerVersion:
    return QStringLiteral("written by a newer version of the program");
  default:
    return {};
  }
}

// Loads as the program does: CheckMapFile first, then the map's own load without messages.
bool LoadForTool(TMap& map, const QString& fileName, QTextStream& err) {
  // A reason from CheckMapFile skips the load entirely; otherwise a failed LoadFromFile supplies
  // the map's own LastLoadStatus.Reason.
  QString reason = CheckReason(fileName);
  if (reason.isEmpty() && !map.LoadFromFile(fileName, false))
    reason = map.LastLoadStatus.Reason;
  if (reason.isEmpty())
    return true;
  // The message takes the form "nodewise-tool: FILE: reason", on one line.
  err << "nodewise-tool: " << fileName << ": " << reason << '\n';
  return false;
}

} // namespace

// Nodes, relations and tables are emitted in the situation's list order. Properties are copied as
// they stand, with Comments as an array of strings.
QJsonObject MapToJson(TMap& Map, int Version) {
  TSituation& sit = *Map.Situation;
  QJsonObject props{
      {QStringLiteral("MapName"), Map.MapProps.MapName},
      {QStringLiteral("Author"), Map.MapProps.Author},
      {QStringLiteral("ClassName"), Map.MapProps.ClassName},
      {QStringLiteral("Date"), Map.MapProps.Date},
      {QStringLiteral("Comments"), QJsonArray::fromStringList(Map.MapProps.Comments)},
  };

  QJsonArray nodes;
  for (const auto& obj : sit.Objects)
    nodes.append(NodeJson(Map, *obj));

  QJsonArray relations;
  for (const auto& arrow : sit.Arrows) {
    // Obj holds the two ends as indexes into the nodes array, found by IndexOfObject, so a reader
    // resolves a relation by position.
    relations.append(QJsonObject{
        {QStringLiteral("Obj"),
         QJsonArray{sit.IndexOfObject(arrow->Obj[0]), sit.IndexOfObject(arrow->Obj[1])}},
        {QStringLiteral("ArrowType"), arrow->Params.ArrowType},
        {QStringLiteral("PenColor"), Color(arrow->Params.PenColor)},
        {QStringLiteral("PenWidth"), arrow->Params.PenWidth},
        {QStringLiteral("DrawOver"), arrow->Params.DrawOver},
        {QStringLiteral("Title"), arrow->Title},
        {QStringLiteral("HasTitle"), arrow->HasTitle},
        {QStringLiteral("LangCode"), arrow->LangCode()},
        {QStringLiteral("TitleParams"), TitleParamsJson(arrow->TitleParams)},
    });
  }

  QJsonArray tables;
  for (const auto& t : sit.Tables) {
    tables.append(QJsonObject{
        {QStringLiteral("ID"), t->ID},
        {QStringLiteral("nRows"), t->nRows},
        {QStringLiteral("nCols"), t->nCols},
        {QStringLiteral("Top"), t->Top},
        {QStringLiteral("Left"), t->Left},
        {QStringLiteral("Width"), t->Width},
        {QStringLiteral("Height"), t->Height},
        {QStringLiteral("RowHeight"), IntArray(t->RowHeight)},
        {QStringLiteral("ColWidth"), IntArray(t->ColWidth)},
    });
  }

  // Indexes as a file holds them.
  sit.IDsToIndexes();
  // The read order is read only after the IDsToIndexes conversion above, and Item, Type and Level
  // are taken from the three getters at the same i.
  const TStructure& s = *sit.Structure;
  const TReadOrder& order = *s.ReadOrder;
  QJsonArray entries;
  for (int i = 0; i < order.Count(); ++i)
    entries.append(QJsonObject{{QStringLiteral("Item"), order.GetItem(i)},
                               {QStringLiteral("Type"), order.GetItemType(i)},
                               {QStringLiteral("Level"), order.GetItemLevel(i)}});

  // The version is the caller's value; RunDump passes the one the load reported, not one taken
  // from the map.
  return QJsonObject{
      {QStringLiteral("version"), Version},
      {QStringLiteral("properties"), props},
      {QStringLiteral("nodes"), nodes},
      {QStringLiteral("relations"), relations},
      {QStringLiteral("tables"), tables},
      {QStringLiteral("structure"), QJsonObject{{QStringLiteral("HasStructure"), s.HasStructure},
                                                {QStringLiteral("Edited"), s.Edited},
                                                {QStringLiteral("entries"), entries}}},
  };
}

// Returns Parse's own status when Parse handles the arguments itself, a usage error for anything
// but exactly one file, and ToolFailure when the load fails.
int RunDump(const QStringList& args, QTextStream& out, QTextStream& err) {
  TToolCommand command(QStringLiteral("nodewise-tool"), QStringLiteral("dump FILE"),
                       QStringLiteral("Prints a map file as one JSON document."));
  if (const auto status = command.Parse(args, out, err))
    return *status;
  if (command.Arguments().size() != 1)
    return command.UsageError(err);
  // The rich-edit component is declared before the map, so it outlives it; NodeJson also uses it
  // through map.RichEdit to turn deep texts into plain text.
  TRichEdit richEdit;
  TMap map(false, &richEdit);
  if (!LoadForTool(map, command.Arguments().first(), err))
    return ToolFailure;
  // The JSON comes out as UTF-8 bytes and is decoded before it is written to the text stream.
  out << QString::fromUtf8(
      QJsonDocument(MapToJson(map, map.LastLoadStatus.Version)).toJson(QJsonDocument::Indented));
  return 0;
}

// Loads with the same checks as dump, then saves. A failed save prints one line naming the output
// file and returns ToolFailure.
int RunSave(const QStringList& args, QTextStream& out, QTextStream& err) {
  TToolCommand command(QStringLiteral("nodewise-tool"), QStringLiteral("save IN OUT"),
                       QStringLiteral("Loads a map file and saves it in the current format."));
  if (const auto status = command.Parse(args, out, err))
    return *status;
  const QStringList files = command.Arguments();
  if (files.size() != 2)
    return command.UsageError(err);
  TRichEdit richEdit;
  TMap map(false, &richEdit);
  if (!LoadForTool(map, files.at(0), err))
    return ToolFailure;
  if (!map.SaveToFile(files.at(1), false)) {
    err << "nodewise-tool: " << files.at(1) << ": cannot be written\n";
    return ToolFailure;
  }
  return ToolSuccess;
}

} // namespace nwtool
