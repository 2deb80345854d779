// Feeds arbitrary bytes to what the map editor's voice client reads from outside: the catalogue
// the server sends (every lookup a window makes on it) and the header of a WAV file before it is
// encoded.
#include "WaveFile.h"
#include "mod_VoiceCatalogue.h"

#include <QBuffer>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  qInstallMessageHandler(Quiet);
  const QByteArray bytes(reinterpret_cast<const char*>(Data), int(Size));

  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  TWaveInfo info;
  if (ReadWaveHeader(buffer, info) && (info.DataSize < 0 || info.DataSize > bytes.size()))
    __builtin_trap();

  const auto catalogue = TVoiceCatalogue::Parse(QString::fromUtf8(bytes));
  if (!catalogue)
    return 0;
  for (int i = -1; i <= catalogue->Count(); ++i) {
    const QString code = catalogue->Code(i);
    const QString name = catalogue->Name(i, QStringLiteral("it"), QStringLiteral("IT"));
    catalogue->TestMessage(i);
    if (i >= 0 && i < catalogue->Count() && catalogue->IndexOfCode(code) > i)
      __builtin_trap(); // the first entry of a code comes first
    catalogue->CodeOfName(name);
    int index = -1;
    QString found;
    catalogue->FindLocaleName(name, QStringLiteral("it"), index, found);
    for (const QString& voice : catalogue->VoiceNames(code))
      catalogue->VoiceByAlias(voice);
    catalogue->IndexOfCountry(catalogue->CountryOf(code.mid(0, 2), code.mid(3, 2)));
  }
  return 0;
}
