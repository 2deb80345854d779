#include "SpeechCommands.h"

#include "MapFile.h"
#include "Mp3Encoder.h"
#include "SpeechSettings.h"
#include "TArrow.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TRichEdit.h"
#include "TSituation.h"
#include "TStructure.h"
#include "WaveFile.h"
#include "mod_VoiceClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <functional>

namespace nwtool {

namespace {

constexpr const char* SayUsage =
    "usage: nodewise-tool say TEXT [--lang L] [--voice NAME] [--wav FILE | --mp3 FILE]\n";
constexpr const char* ReadUsage = "usage: nodewise-tool read MAP [--wav FILE | --mp3 FILE]\n";

std::atomic<bool> Interrupted{false};

void OnInterrupt(int) {
  Interrupted = true;
}

// Ctrl+C stops the speech or the file being made, through the client, while a command runs.
class TInterruptGuard {
public:
  explicit TInterruptGuard(TVoiceClient& Client) {
    Interrupted = false;
    FPrevious = std::signal(SIGINT, OnInterrupt);
    QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [&Client] {
      if (Interrupted && !Client.WasAborted())
        Client.Abort();
    });
    FTimer.start(50);
  }
  ~TInterruptGuard() { std::signal(SIGINT, FPrevious); }

private:
  QTimer FTimer;
  void (*FPrevious)(int) = SIG_DFL;
};

// A progress bar on one line of err, drawn again only when the percentage changes.
class TProgressBar {
public:
  explicit TProgressBar(QTextStream& err) : FErr(err) {}
  void Show(int Percent) {
    Percent = std::clamp(Percent, 0, 100);
    if (Percent == FLast)
      return;
    FLast = Percent;
    constexpr int Width = 40;
    const int filled = Percent * Width / 100;
    FErr << "\r[" << QString(filled, QLatin1Char('#')) << QString(Width - filled, QLatin1Char(' '))
         << "] " << QString::number(Percent).rightJustified(3) << " %";
    FErr.flush();
  }
  void Finish() {
    if (FLast >= 0)
      FErr << '\n';
    FErr.flush();
    FLast = -1;
  }

private:
  QTextStream& FErr;
  int FLast = -1;
};

struct TOutputOptions {
  QString Wav;
  QString Mp3;
  bool Valid = true;
};

// Takes --wav FILE / --mp3 FILE out of args; the rest stays.
TOutputOptions TakeOutput(QStringList& args, QTextStream& err, const char* Usage) {
  TOutputOptions o;
  for (int i = 0; i < args.size();) {
    const QString a = args.at(i);
    if (a != QLatin1String("--wav") && a != QLatin1String("--mp3")) {
      ++i;
      continue;
    }
    if (i + 1 >= args.size()) {
      err << "nodewise-tool: " << a << " needs a file name\n" << Usage;
      o.Valid = false;
      return o;
    }
    (a == QLatin1String("--wav") ? o.Wav : o.Mp3) = QFileInfo(args.at(i + 1)).absoluteFilePath();
    args.remove(i, 2);
  }
  if (!o.Wav.isEmpty() && !o.Mp3.isEmpty()) {
    err << "nodewise-tool: give either --wav or --mp3, not both\n" << Usage;
    o.Valid = false;
  }
  return o;
}

bool ConnectClient(TVoiceClient& Client, QTextStream& err) {
  Client.ClientName = QStringLiteral("nodewise-tool");
  if (Client.ConnectAndWaitForCatalogue())
    return true;
  err << "nodewise-tool: " << Client.LastProblemText() << '\n';
  return false;
}

QString LanguagesOffered(const TVoiceClient& Client) {
  QStringList codes;
  Client.GetLanguageCodes(codes);
  QStringList withVoices;
  for (const QString& c : codes)
    if (Client.HasVoiceFor(c))
      withVoices << c;
  return withVoices.join(QStringLiteral(", "));
}

// What the last speech left to say: empty when all went well. Status 2: another program took
// the voice over.
QString SpeechFailure(const TVoiceClient& Client) {
  if (Interrupted)
    return QStringLiteral("stopped");
  if (!Client.LastRequestError().isEmpty())
    return Client.LastProblemText();
  if (Client.Status() == 2)
    return QStringLiteral("another program took the voice over");
  if (Client.LastProblem() == TVoiceProblem::vpServerLost)
    return Client.LastProblemText();
  return {};
}

// Waits with the event loop running (speech reports keep coming); false when interrupted.
bool Pause(int Milliseconds) {
  QDeadlineTimer deadline(Milliseconds);
  while (!deadline.hasExpired() && !Interrupted)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                    int(std::max<qint64>(1, deadline.remainingTime())));
  return !Interrupted;
}

// A free name for a WAV kept in place of an MP3 that could not be made.
QString KeptWaveName(const QString& Mp3File) {
  const QFileInfo info(Mp3File);
  const QString base = info.dir().filePath(info.completeBaseName());
  QString name = base + QStringLiteral(".wav");
  for (int i = 2; QFileInfo::exists(name); ++i)
    name = base + QStringLiteral("-%1.wav").arg(i);
  return name;
}

} // namespace

int RunSay(const QStringList& argsIn, QTextStream& out, QTextStream& err) {
  Q_UNUSED(out);
  QStringList args = argsIn;
  const TOutputOptions output = TakeOutput(args, err, SayUsage);
  if (!output.Valid)
    return 2;
  QString lang, voice;
  QStringList texts;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args.at(i);
    if (a == QLatin1String("--lang") || a == QLatin1String("--voice")) {
      if (i + 1 >= args.size()) {
        err << "nodewise-tool: " << a << " needs a value\n" << SayUsage;
        return 2;
      }
      (a == QLatin1String("--lang") ? lang : voice) = args.at(++i);
    } else if (a.startsWith(QLatin1String("--"))) {
      err << "nodewise-tool: unknown option '" << a << "'\n" << SayUsage;
      return 2;
    } else {
      texts << a;
    }
  }
  if (texts.size() != 1 || texts.first().trimmed().isEmpty()) {
    err << "nodewise-tool: say wants one text that is not empty\n" << SayUsage;
    return 2;
  }

  TVoiceClient client;
  if (!ConnectClient(client, err))
    return 1;
  if (lang.isEmpty())
    lang = client.DefaultLang;
  if (!client.HasVoiceFor(lang)) {
    err << "nodewise-tool: there is no voice for " << lang
        << "; the voice server speaks: " << LanguagesOffered(client) << '\n';
    return 1;
  }
  client.SelectLanguageByCode(lang);
  if (!voice.isEmpty()) {
    QStringList names;
    client.GetVoicesNames(names);
    if (!names.contains(voice)) {
      err << "nodewise-tool: " << lang << " has no voice called '" << voice
          << "'; its voices are: " << names.join(QStringLiteral(", ")) << '\n';
      return 1;
    }
    client.SelectVoiceByName(voice);
  }

  TInterruptGuard guard(client);
  const QString text = texts.first();
  if (output.Wav.isEmpty() && output.Mp3.isEmpty()) {
    client.Say(text);
    client.WaitUntilTalkEnd();
    if (Interrupted && client.IsTalking())
      client.Stop();
    const QString failure = SpeechFailure(client);
    if (!failure.isEmpty()) {
      err << "nodewise-tool: " << failure << '\n';
      return 1;
    }
    return 0;
  }

  TProgressBar bar(err);
  client.OnAudioFileProgress = [&bar](int Percent) { bar.Show(Percent); };
  const bool ok = output.Mp3.isEmpty() ? client.CreateWave(output.Wav, text)
                                       : client.CreateMP3(output.Mp3, text);
  bar.Finish();
  if (ok)
    return 0;
  if (client.WasAborted())
    err << "nodewise-tool: stopped; no file was written\n";
  else
    err << "nodewise-tool: " << client.AudioFileError() << '\n';
  return 1;
}

int RunRead(const QStringList& argsIn, QTextStream& out, QTextStream& err) {
  QStringList args = argsIn;
  const TOutputOptions output = TakeOutput(args, err, ReadUsage);
  if (!output.Valid)
    return 2;
  if (args.size() != 1 || args.first().startsWith(QLatin1String("--"))) {
    err << ReadUsage;
    return 2;
  }
  const QString fileName = args.first();
  TRichEdit richEdit;
  TMap map(false, &richEdit);
  {
    QString reason;
    switch (CheckMapFile(fileName)) {
    case cmfNotAMapFile:
      reason = QFileInfo::exists(fileName) ? QStringLiteral("not a map file")
                                           : QStringLiteral("no such file");
      break;
    case cmfNewerVersion:
      reason = QStringLiteral("written by a newer version of the program");
      break;
    default:
      if (!map.LoadFromFile(fileName, false))
        reason = map.LastLoadStatus.Reason;
    }
    if (!reason.isEmpty()) {
      err << "nodewise-tool: " << fileName << ": " << reason << '\n';
      return 1;
    }
  }

  // The reading as the presentation steps through it: each entry's text and language.
  struct TEntry {
    QString Text;
    QString Lang;
  };
  std::vector<TEntry> entries;
  map.ResetSlideShow();
  TReadOrder& order = *map.Situation->Structure->ReadOrder;
  while (order.CanGoAhead()) {
    std::int32_t x = 0, y = 0, ly = 0, lx = 0;
    const TReadElementType kind = order.StepAhead(x, y, ly, lx);
    if (kind == rtUnknown)
      break;
    TEntry e;
    if (kind == rtObject || kind == rtArrow) {
      e.Text = order.CurrentElementText();
      e.Text.replace(QLatin1Char('\r'), QLatin1Char(' '));
      e.Text.remove(QLatin1Char('\n'));
      e.Lang = order.CurrentElementLangCode();
    }
    entries.push_back(e);
  }
  if (entries.empty()) {
    err << "nodewise-tool: " << fileName << ": the map has nothing to read\n";
    return 1;
  }

  TVoiceClient client;
  if (!ConnectClient(client, err))
    return 1;
  TLangDict langs;
  langs.Load(nullptr, QStringLiteral("Languages"), &client, TLangDict::DefaultConfigFile());
  if (langs.Count() == 0) {
    // Without the language file beside the program the catalogue's languages still read.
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
  const int pause = settings.Pause();

  QSet<QString> unspoken;
  const auto prepare = [&](const TEntry& e) {
    if (e.Text.trimmed().isEmpty())
      return false;
    if (settings.PrepareToSpeak(&client, e.Lang) && client.HasVoiceFor(client.Params().Language()))
      return true;
    if (!unspoken.contains(e.Lang)) {
      unspoken.insert(e.Lang);
      err << "nodewise-tool: there is no voice for " << e.Lang
          << "; its elements are left out (the voice server speaks: " << LanguagesOffered(client)
          << ")\n";
    }
    return false;
  };

  TInterruptGuard guard(client);
  const int count = int(entries.size());
  if (output.Wav.isEmpty() && output.Mp3.isEmpty()) {
    for (int n = 0; n < count; ++n) {
      const TEntry& e = entries[size_t(n)];
      if (prepare(e)) {
        out << n + 1 << '/' << count << '\t' << e.Text << '\n';
        out.flush();
        client.Say(e.Text);
        client.WaitUntilTalkEnd();
        if (Interrupted && client.IsTalking())
          client.Stop();
        const QString failure = SpeechFailure(client);
        if (!failure.isEmpty()) {
          err << "nodewise-tool: " << failure << '\n';
          return 1;
        }
      }
      if (n + 1 < count && !Pause(pause)) {
        err << "nodewise-tool: stopped\n";
        return 1;
      }
    }
    return 0;
  }

  // Into a file: each element's speech into a WAV of its own, then all of them in order with the
  // pause between them, then (for an MP3) encoded.
  QTemporaryDir work;
  if (!work.isValid()) {
    err << "nodewise-tool: no room for temporary files (" << work.errorString() << ")\n";
    return 1;
  }
  const bool mp3 = !output.Mp3.isEmpty();
  const int speechShare = mp3 ? 60 : 100;
  TProgressBar bar(err);
  bar.Show(0);
  int current = 0;
  client.OnAudioFileProgress = [&](int Percent) {
    bar.Show((current * 100 + Percent) * speechShare / (count * 100));
  };
  const QString combined = mp3 ? work.filePath(QStringLiteral("all.wav")) : output.Wav;
  TWaveWriter writer(combined, SpeechWaveRate, 1);
  if (!writer.IsOpen()) {
    bar.Finish();
    err << "nodewise-tool: " << combined << " cannot be written: " << writer.ErrorString() << '\n';
    return 1;
  }
  for (current = 0; current < count; ++current) {
    const TEntry& e = entries[size_t(current)];
    if (prepare(e)) {
      const QString piece = work.filePath(QStringLiteral("%1.wav").arg(current));
      if (!client.CreateWave(piece, e.Text)) {
        bar.Finish();
        if (client.WasAborted())
          err << "nodewise-tool: stopped; no file was written\n";
        else
          err << "nodewise-tool: " << client.AudioFileError() << '\n';
        return 1;
      }
      if (!writer.AppendFile(piece)) {
        bar.Finish();
        err << "nodewise-tool: " << writer.ErrorString() << '\n';
        return 1;
      }
      QFile::remove(piece);
    }
    if (current + 1 < count)
      writer.AppendSilence(pause);
    bar.Show((current + 1) * speechShare / count);
  }
  if (!writer.Commit()) {
    bar.Finish();
    err << "nodewise-tool: " << combined << " cannot be written: " << writer.ErrorString() << '\n';
    return 1;
  }
  if (!mp3) {
    bar.Finish();
    return 0;
  }
  client.OnAudioFileProgress = [&bar](int Percent) { bar.Show(60 + Percent * 40 / 100); };
  const bool ok = client.EncodeWaveToMP3(combined, output.Mp3);
  bar.Finish();
  if (ok)
    return 0;
  if (client.WasAborted()) {
    err << "nodewise-tool: stopped; no file was written\n";
    return 1;
  }
  err << "nodewise-tool: " << client.AudioFileError();
  if (!LameAvailable()) {
    const QString kept = KeptWaveName(output.Mp3);
    if (QFile::rename(combined, kept) || QFile::copy(combined, kept))
      err << " The reading was saved as " << kept << '.';
  }
  err << '\n';
  return 1;
}

} // namespace nwtool
