#pragma once

#include <QJsonObject>
#include <QStringList>

class QTextStream;
class TMap;

namespace nwtool {

// The JSON document of `nodewise-tool dump`: the file's version byte, the properties, the nodes,
// relations and tables in list order, and the reading structure with indexes as a file holds
// them. Colours and integers are numbers, flags Booleans.
QJsonObject MapToJson(TMap& Map, int Version);

// `dump FILE` and `save IN OUT`; exit status 0, 1 when a file cannot be read or written (with a
// one-line reason on err), 2 for a usage error.
int RunDump(const QStringList& args, QTextStream& out, QTextStream& err);
int RunSave(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace nwtool
