// The clip-art archive and the keyword lists beside it are files a user can damage or replace:
// any bytes must give a library without categories or with pictures that read back within the
// file, never a crash or a huge allocation.
#include "TKeyList.h"
#include "format/ClipartArchive.h"

#include <QBuffer>
#include <QImage>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  if (const auto index = ReadClipartIndex(buffer)) {
    for (const auto& category : *index) {
      for (const auto& image : category.Images) {
        const QByteArray thumb =
            ReadClipartBytes(buffer, image.Record.ThumbOffset, image.Record.ThumbSize);
        if (image.Record.ThumbSize != 0 && thumb.size() != qsizetype(image.Record.ThumbSize))
          __builtin_trap(); // a record the reader accepted must lie inside the file
        QImage::fromData(thumb, "BMP");
      }
    }
  }
  // The same bytes as a keyword list, searched in every way.
  TKeyList list;
  list.ParseText(bytes);
  QStringList found;
  for (int source : {0, 1})
    list.GetImageList({QStringLiteral("GATTO"), QStringLiteral("citt\u00e0")}, 100, found,
                      TSearchOptions{source, true});
  list.IniText();
  return 0;
}
