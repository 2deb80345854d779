/*
 * Parses the publish command's arguments, loads the map and hands it to one of three publishers.
 * RTF and PDF are written with the options that CurrentPublishOptions gives for that map. The web
 * read-along first connects to the voice server and builds speech settings, from the language file
 * or, when that yields nothing, from the server's catalogue. Its progress is drawn as a bar on
 * err, and languages without a voice are reported without making the run fail.
 */
#include "PublishCommand.h"

#include "MapFile.h"
#include "PublishFiles.h"
#include "ReadAlong.h"
#include "SpeechSettings.h"
#include "TMap.h"
#include "TRichEdit.h"
#include "ToolCommands.h"
#include "mod_VoiceClient.h"

#include <QFileInfo>
#include <QTextStream>

namespace nwtool {

namespace {

constexpr const char* PublishUsage =
    "usage: nodewise-tool publish MAP --rtf OUT | --pdf OUT | --web DIR\n";

// Redraws only when the clamped percentage changes; last starts at -1, so the first call always
// draws. The leading "\r" puts each bar over the previous one. Example: 37 gives 37 * 40 / 100 =
// 14 '#' and 26 spaces, then " 37 %".
void ShowBar(QTextStream& err, int& last, int percent) {
  percent = std::clamp(percent, 0, 100);
  if (percent == last)
    return;
  last = percent;
  constexpr int Width = 40;
  const int filled = percent * Width / 100;
  err << "\r[" << QString(filled, QLatin1Char('#')) << QString(Width - filled, QLatin1Char(' '))
      << "] " << QString::number(percent).rightJustified(3) << " %";
  err.flush();
}

int PublishWeb(TMap& map, const QString& folder, QTextStream& err) {
  TVoiceClient client;
  client.ClientName = QStringLiteral("nodewise-tool");
  if (!client.ConnectAndWaitForCatalogue()) {
    err << "nodewise-tool: " << client.LastProblemText() << '\n';
    return 1;
  }
  TLangDict langs;
  langs.Load(nullptr, QStringLiteral("Languages"), &client, TLangDict::DefaultConfigFile());
  // With no languages from the file, each catalogue language is added with its own code as the
  // speaking language, so publishing still works without the file.
  if (langs.Count() == 0) {
    for (int i = 0; i < client.GetNumLanguages(); ++i) {
      TLangInfo info;
      info.Code = client.GetLanguageCodeByIndex(i);
      info.Name = client.GetLanguageName(i);
      info.SpeakLang = info.Code;
      langs.Add(info);
    }
  }
  TSpeechSettings settings;
  settings.LoadLanguages(&langs);
  settings.LoadParams(&client, QString());
  int last = -1;
  TReadAlongResult result;
  QString error;
  const bool ok = PublishReadAlong(
      map, folder, client, settings, [&](int p) { ShowBar(err, last, p); }, result, error);
  // Ends the bar's line only if a bar was drawn, so the messages below start on a line of their
  // own.
  if (last >= 0)
    err << '\n';
  // Languages without a voice are listed even when publishing then fails.
  for (const QString& lang : result.Unspoken)
    err << "nodewise-tool: there is no voice for " << lang
        << "; its elements are shown, not heard\n";
  if (!ok) {
    err << "nodewise-tool: " << error << '\n';
    return 1;
  }
  return 0;
}

} // namespace

int RunPublish(const QStringList& args, QTextStream& out, QTextStream& err) {
  Q_UNUSED(out);
  QString mapFile, kind, target;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args.at(i);
    if (a == QLatin1String("--rtf") || a == QLatin1String("--pdf") || a == QLatin1String("--web")) {
      // Any second output flag is a usage error, even the same flag given twice.
      if (!kind.isEmpty()) {
        err << "nodewise-tool: give one of --rtf, --pdf and --web\n" << PublishUsage;
        return 2;
      }
      if (i + 1 >= args.size()) {
        err << "nodewise-tool: " << a << " needs a value\n" << PublishUsage;
        return 2;
      }
      // kind becomes "rtf", "pdf" or "web".
      kind = a.mid(2);
      target = args.at(++i);
    } else if (a.startsWith(QLatin1String("--")) || !mapFile.isEmpty()) {
      err << "nodewise-tool: unexpected '" << a << "'\n" << PublishUsage;
      return 2;
    } else {
      mapFile = a;
    }
  }
  if (mapFile.isEmpty() || kind.isEmpty()) {
    err << PublishUsage;
    return 2;
  }
  TRichEdit richEdit;
  TMap map(false, &richEdit);
  const QString reason = nwtool::LoadMapReason(map, mapFile);
  if (!reason.isEmpty()) {
    err << "nodewise-tool: " << mapFile << ": " << reason << '\n';
    return 1;
  }
  // A map without a name takes one made from its file name.
  if (map.name.isEmpty())
    map.name = TMap::GetMapName(mapFile);
  if (kind == QLatin1String("web"))
    return PublishWeb(map, target, err);
  QString error;
  const TPublishOptions options = CurrentPublishOptions(map);
  // Only "rtf" and "pdf" can reach this point.
  const bool ok = kind == QLatin1String("rtf") ? PublishRtf(map, target, options, error)
                                               : PublishPdf(map, target, options, error);
  if (!ok) {
    err << "nodewise-tool: " << error << '\n';
    return 1;
  }
  return 0;
}

} // namespace nwtool
