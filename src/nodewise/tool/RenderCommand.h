#pragma once

#include <QStringList>

class QTextStream;

namespace nwtool {

// `render MAP OUT [--scale S] [--stamp PNG]`: the whole map as a picture, drawn as the picture
// export of the map editor draws it (scale 2 unless given), written in the format that OUT's
// extension names (.bmp, .jpg/.jpeg or .png). Exit status 0; 1 when the map cannot be read, has
// no nodes, or the picture cannot be made or written (with a one-line reason on err); 2 for a
// usage error.
int RunRender(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace nwtool
