// Whole map files: the top level of the layout (properties, counts, records, reading order),
// damage-safe loading and atomic saving.

#include "MapFile.h"

#include "AtomicFile.h"
#include "MapRecords.h"
#include "MapStream.h"
#include "TArrow.h"
#include "TMapObj.h"
#include "TSituation.h"
#include "TStructure.h"
#include "TTable.h"

#include <QFile>

#include <unordered_map>

// Writes in exactly the order ReadMapBody reads: magic, version byte, properties with their
// comment lines, the three counts, every node record, then for each relation its end indexes ahead
// of its record, the tables, and last the structure with its reading order.
QByteArray SaveSituationToBytes(TSituation& Sit, const TMapProperties& Props) {
  QByteArray out;
  TMapFileWriter W(out);
  W.WriteInt32(MapFileMagic);
  W.WriteByte(MapFileVersion::Current);
  W.WriteString(Props.MapName);
  W.WriteString(Props.Author);
  W.WriteString(Props.ClassName);
  W.WriteString(Props.Date);
  W.WriteInt32(std::int32_t(Props.Comments.size()));
  for (const QString& line : Props.Comments)
    W.WriteString(line);

  W.WriteInt32(std::int32_t(Sit.Objects.size()));
  W.WriteInt32(std::int32_t(Sit.Arrows.size()));
  W.WriteInt32(std::int32_t(Sit.Tables.size()));
  for (const auto& obj : Sit.Objects)
    SaveMapObjToStream(W, *obj);

  // Relations name their ends by position in the node list, the same order the node records were
  // just written in; an end not found there is written as -1, which the reader rejects as out of
  // range.
  std::unordered_map<const TMapObj*, std::int32_t> index;
  for (std::size_t i = 0; i < Sit.Objects.size(); ++i)
    index.emplace(Sit.Objects[i].get(), std::int32_t(i));
  for (const auto& arrow : Sit.Arrows) {
    for (const TMapObj* end : arrow->Obj) {
      const auto it = index.find(end);
      W.WriteInt32(it == index.end() ? -1 : it->second);
    }
    SaveArrowToStream(W, *arrow);
  }
  for (const auto& table : Sit.Tables)
    SaveTableToStream(W, *table);

  const TStructure& s = *Sit.Structure;
  W.WriteByte(s.HasStructure ? 1 : 0);
  W.WriteByte(s.Edited ? 1 : 0);
  // Runs before the reading order is written, matching the IndexesToIDs that closes ReadMapBody.
  Sit.IDsToIndexes();
  const TReadOrder& order = *s.ReadOrder;
  W.WriteInt32(order.Count());
  // Each entry is three 32-bit values, item, type and level, the shape ReadMapBody expects from
  // MapFileVersion::EntryLevel on.
  for (int i = 0; i < order.Count(); ++i) {
    W.WriteInt32(order.Item[std::size_t(i)]);
    W.WriteInt32(order.ItemType[std::size_t(i)]);
    W.WriteInt32(order.Level[std::size_t(i)]);
  }
  return out;
}

namespace {

void ReadMapBody(TMapFileReader& R, TSituation& Sit, TMapProperties& Props) {
  // Each part of the format is read only when the file's version is at least the one that brought
  // it in; before MapFileVersion::Tables the table count is taken as zero.
  const int v = R.Version();
  if (v >= MapFileVersion::Properties) {
    Props.MapName = R.ReadString("map name");
    Props.Author = R.ReadString("author");
    Props.ClassName = R.ReadString("class name");
    Props.Date = R.ReadString("date");
    const std::int32_t comments = R.ReadCount("comment line count", 4);
    for (std::int32_t i = 0; i < comments; ++i)
      Props.Comments.append(R.ReadString("comment line"));
  }

  const qint64 countsAt = R.Pos();
  const std::int32_t nodes = R.ReadCount("node count", 0);
  const std::int32_t arrows = R.ReadCount("relation count", 0);
  const std::int32_t tables = v >= MapFileVersion::Tables ? R.ReadCount("table count", 0) : 0;
  // The counts are checked against the bytes left before anything is reserved or built, in 64-bit
  // arithmetic so a count near the top of the 32-bit range can't overflow the products; the
  // failure points at the offset where the counts began.
  if (qint64(nodes) * MinNodeRecordBytes + qint64(arrows) * MinArrowEntryBytes +
          qint64(tables) * MinTableRecordBytes >
      R.Remaining())
    R.FailAt(countsAt, QStringLiteral("%1 nodes, %2 relations and %3 tables cannot fit in the "
                                      "rest of the file")
                           .arg(nodes)
                           .arg(arrows)
                           .arg(tables));

  TMap* map = Sit.Map();
  Sit.Objects.reserve(std::size_t(nodes));
  for (std::int32_t i = 0; i < nodes; ++i) {
    auto obj = std::make_unique<TMapObj>(map);
    LoadMapObjFromStream(R, *obj);
    if (obj->Params.ObjType == otTextOnly) {
      const TArea box = obj->AreaInfo.Area;
      obj->Resize(box, box);
    }
    Sit.Objects.push_back(std::move(obj));
  }

  Sit.Arrows.reserve(std::size_t(arrows));
  for (std::int32_t i = 0; i < arrows; ++i) {
    const qint64 at = R.Pos();
    const std::int32_t first = R.ReadInt32("first node of a relation");
    const std::int32_t second = R.ReadInt32("second node of a relation");
    // Both end indexes must name a node already read, from 0 to nodes - 1, before they index
    // Sit.Objects.
    if (first < 0 || first >= nodes || second < 0 || second >= nodes)
      R.FailAt(at, QStringLiteral("relation %1 joins nodes %2 and %3 of %4")
                       .arg(i)
                       .arg(first)
                       .arg(second)
                       .arg(nodes));
    auto arrow = std::make_unique<TArrow>(map, Sit.Objects[std::size_t(first)].get(),
                                          Sit.Objects[std::size_t(second)].get());
    LoadArrowFromStream(R, *arrow);
    Sit.Arrows.push_back(std::move(arrow));
  }

  // Damage found by the cell check below is reported at the offset where the table records began.
  const qint64 tablesAt = R.Pos();
  for (std::int32_t i = 0; i < tables; ++i) {
    auto table = std::make_unique<TTable>(map);
    LoadTableFromStream(R, *table);
    table->Map = map;
    Sit.Tables.push_back(std::move(table));
  }
  // Cells must lie inside their table: the arrangement indexes its grid by them.
  for (std::size_t i = 0; i < Sit.Objects.size(); ++i) {
    const TMapObj& obj = *Sit.Objects[i];
    if (obj.TableID < 0)
      continue;
    for (const auto& table : Sit.Tables) {
      if (table->ID != obj.TableID)
        continue;
      // Rows and columns count from 1: in a table of 3 rows and 2 columns, a cell at row 4 or
      // column 0 is rejected.
      if (obj.TableRow < 1 || obj.TableRow > table->nRows || obj.TableCol < 1 ||
          obj.TableCol > table->nCols)
        R.FailAt(tablesAt, QStringLiteral("node %1 lies in cell (%2, %3) outside its table %4 of "
                                          "%5 x %6")
                               .arg(i)
                               .arg(obj.TableRow)
                               .arg(obj.TableCol)
                               .arg(obj.TableID)
                               .arg(table->nRows)
                               .arg(table->nCols));
      break;
    }
  }

  // Files older than MapFileVersion::Structure read nothing here and keep the structure copied in
  // by LoadSituationFromBytes; before EntryLevel every entry gets level 0.
  if (v >= MapFileVersion::Structure) {
    TStructure& s = *Sit.Structure;
    s.HasStructure = R.ReadByte("structure flag") != 0;
    if (v >= MapFileVersion::Edited)
      s.Edited = R.ReadByte("edited flag") != 0;
    const std::int32_t entries =
        R.ReadCount("reading order entry count", v >= MapFileVersion::EntryLevel ? 12 : 8);
    for (std::int32_t i = 0; i < entries; ++i) {
      const std::int32_t item = R.ReadInt32("reading order entry");
      const std::int32_t type = R.ReadInt32("reading order entry");
      const std::int32_t level =
          v >= MapFileVersion::EntryLevel ? R.ReadInt32("reading order entry") : 0;
      s.ReadOrder->AddItem(item, -1, type, level);
    }
  }
  Sit.IndexesToIDs();
}

} // namespace

TMapFileStatus LoadSituationFromBytes(const QByteArray& Bytes, TSituation& Sit,
                                      TMapProperties& Props) {
  TMapFileStatus status;
  // Nodes, relations and tables are replaced whatever happens; a failed load leaves none.
  Sit.Clear();
  TMapFileReader R(Bytes);
  try {
    // Fewer than 4 bytes counts as not a map file without any read; a version above
    // MapFileVersion::Current stops before the body is touched.
    if (Bytes.size() < 4 || R.ReadInt32("magic") != MapFileMagic) {
      status.Error = TMapFileStatus::feNotAMapFile;
      status.Reason = QStringLiteral("not a map file");
      return status;
    }
    status.Version = R.ReadByte("version");
    if (status.Version > MapFileVersion::Current) {
      status.Error = TMapFileStatus::feNewerVersion;
      status.Reason = QStringLiteral("written by a newer version (format %1; this program reads "
                                     "up to %2)")
                          .arg(status.Version)
                          .arg(MapFileVersion::Current);
      return status;
    }
    R.SetVersion(status.Version);

    // Build everything aside; the caller's situation only sees a complete map.
    TSituation fresh(Sit.Map());
    // The fresh structure starts as a copy of the caller's structure after Clear, so versions
    // whose files hold no structure keep that.
    fresh.Structure->HasStructure = Sit.Structure->HasStructure;
    fresh.Structure->Edited = Sit.Structure->Edited;
    fresh.Structure->ReadOrder->Assign(*Sit.Structure->ReadOrder);
    TMapProperties props = Props;
    ReadMapBody(R, fresh, props);

    // Swapping only follows a complete read, and Props is filled from a local copy, so damage
    // reaches neither Sit's lists nor Props.
    std::swap(Sit.Objects, fresh.Objects);
    std::swap(Sit.Arrows, fresh.Arrows);
    std::swap(Sit.Tables, fresh.Tables);
    std::swap(Sit.Structure, fresh.Structure);
    Props = std::move(props);
  } catch (const TMapFileDamage& damage) {
    status.Error = TMapFileStatus::feDamaged;
    status.Offset = damage.Offset;
    status.Reason = damage.Reason();
  }
  return status;
}

TMapFileStatus LoadSituationFromFile(const QString& FileName, TSituation& Sit,
                                     TMapProperties& Props) {
  TMapFileStatus status;
  QFile file(FileName);
  // Each failure to get the bytes also clears the situation, so the caller sees an empty map just
  // as after a damaged load.
  if (!file.exists()) {
    Sit.Clear();
    status.Error = TMapFileStatus::feMissing;
    status.Reason = QStringLiteral("no such file");
    return status;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    Sit.Clear();
    status.Error = TMapFileStatus::feCannotOpen;
    status.Reason = QStringLiteral("cannot be opened: %1").arg(file.errorString());
    return status;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    Sit.Clear();
    status.Error = TMapFileStatus::feCannotOpen;
    status.Reason = QStringLiteral("cannot be read: %1").arg(file.errorString());
    return status;
  }
  return LoadSituationFromBytes(bytes, Sit, Props);
}

bool SaveSituationToFile(const QString& FileName, TSituation& Sit, const TMapProperties& Props) {
  return WriteFileAtomically(FileName, SaveSituationToBytes(Sit, Props));
}
int CheckMapFile(const QString& FileName) {
  // Only the 4-byte magic and the version byte are read; an unopenable file or one shorter than 5
  // bytes counts as not a map file, while any version up to Current counts as readable.
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    return cmfNotAMapFile;
  const QByteArray head = file.read(5);
  if (head.size() < 5)
    return cmfNotAMapFile;
  std::int32_t magic;
  std::memcpy(&magic, head.constData(), 4);
  if (magic != MapFileMagic)
    return cmfNotAMapFile;
  return static_cast<unsigned char>(head.at(4)) > MapFileVersion::Current ? cmfNewerVersion
                                                                          : cmfReadable;
}
