/*
 * Implements the say and read commands on top of TVoiceClient. Both share argument reading, the
 * connection, a guard that turns Ctrl+C into an abort of the client, and a progress bar on err for
 * file output. say speaks one text, or has the client write it into a WAV or MP3 file. read first
 * walks the map's read order into a list of texts with languages. It then either speaks them one
 * by one with a pause between them, or makes one WAV per element in a temporary folder and appends
 * them, with silences, into a single WAV. For an MP3, that WAV is encoded at the end, and speech
 * takes 60 % of the bar while encoding takes the other 40 %.
 */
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

#include <ToolCommandLine.h>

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
#include <optional>

namespace nwtool {

namespace {

// Atomic because the signal handler sets it while the timer, Pause and the command loops read it;
// each TInterruptGuard clears it.
std::atomic<bool> Interrupted{false};

// Only raises the flag; the client is aborted later, from the guard's timer on the event loop.
void OnInterrupt(int) {
  Interrupted = true;
}

// Ctrl+C stops the speech or the file being made, through the client, while a command runs.
class TInterruptGuard {
public:
  // Saves the previous SIGINT handler so the destructor can put it back. Every 50 ms the timer
  // aborts the client once the flag is raised; it fires only while the event loop runs.
  explicit TInterruptGuard(TVoiceClient& Client) {
    Interrupted = false;
    FPrevious = std::signal(SIGINT, OnInterrupt);
    QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [&Client] {
      if (Interrupted && !Client.WasAborted())
        Client.Abort();
    });
    FTimer.start(50);
  }
  // Interrupted stays raised after this, so failure checks made later still see the stop.
  ~TInterruptGuard() { std::signal(SIGINT, FPrevious); }

private:
  QTimer FTimer;
  void (*FPrevious)(int) = SIG_DFL;
};

// A progress bar on one line of err, drawn again only when the percentage changes.
class TProgressBar {
public:
  explicit TProgressBar(QTextStream& err) : FErr(err) {}
  // The same drawing as the publish bar: 40 columns, so 50 % gives 20 '#' and 20 spaces.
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
  // Resets FLast, so the next Show always draws, on a new line.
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

// The sound file options that say and read share.
void AddOutputOptions(TToolCommand& Command) {
  Command.AddOption(QStringLiteral("wav"), QStringLiteral("write the speech into a WAV file"),
                    QStringLiteral("FILE"));
  Command.AddOption(QStringLiteral("mp3"), QStringLiteral("write the speech into an MP3 file"),
                    QStringLiteral("FILE"));
}

// Absolute paths; an empty field means that option was not given, and ReadArguments lets at most
// one be set.
struct TOutputOptions {
  QString Wav;
  QString Mp3;
};

// Reads the command's arguments and the sound file it writes into Output (none: it speaks
// aloud). Nothing when the command is to run; else the exit status, with the help or the usage
// error written.
std::optional<int> ReadArguments(TToolCommand& Command, const QStringList& Args, QTextStream& out,
                                 QTextStream& err, TOutputOptions& Output) {
  // --help or a parse error ends the command here with its status.
  if (const auto status = Command.Parse(Args, out, err))
    return status;
  TOutputOptions o;
  for (const char* name : {"wav", "mp3"}) {
    const QString option = QString::fromLatin1(name);
    if (!Command.IsSet(option))
      continue;
    const QString file = Command.Value(option);
    // The option is present but has no file name.
    if (file.isEmpty())
      return Command.UsageError(err, QStringLiteral("--%1 needs a file name").arg(option));
    (option == QLatin1String("wav") ? o.Wav : o.Mp3) = QFileInfo(file).absoluteFilePath();
  }
  if (!o.Wav.isEmpty() && !o.Mp3.isEmpty())
    return Command.UsageError(err, QStringLiteral("give either --wav or --mp3, not both"));
  // Output is changed only when the command is to run.
  Output = o;
  return std::nullopt;
}

bool ConnectClient(TVoiceClient& Client, QTextStream& err) {
  Client.ClientName = QStringLiteral("nodewise-tool");
  if (Client.ConnectAndWaitForCatalogue())
    return true;
  err << "nodewise-tool: " << Client.LastProblemText() << '\n';
  return false;
}

// Only the catalogue's codes that have a voice, joined by ", "; this is empty when none has a
// voice.
QString LanguagesOffered(const TVoiceClient& Client) {
  QStringList codes;
  Client.GetLanguageCodes(codes);
  QStringList withVoices;
  for (const QString& c : codes)
    if (Client.HasVoiceFor(c))
      withVoices << c;
  return withVoices.join(QStringLiteral(", "));
}

// What the last speech left to say: empty when all went well.
QString SpeechFailure(const TVoiceClient& Client) {
  // A stop by Ctrl+C is reported as "stopped", whatever else the client recorded.
  if (Interrupted)
    return QStringLiteral("stopped");
  if (!Client.LastRequestError().isEmpty())
    return Client.LastProblemText();
  if (Client.Status() == VC_Status_FeedbackLost)
    return QStringLiteral("another program took the voice over");
  if (Client.LastProblem() == TVoiceProblem::vpServerLost)
    return Client.LastProblemText();
  return {};
}

// Waits with the event loop running (speech reports keep coming); false when interrupted.
bool Pause(int Milliseconds) {
  QDeadlineTimer deadline(Milliseconds);
  // Each round processes events for at most the time left (at least 1 ms), then checks the
  // deadline and the flag again. Pause(0) returns at once.
  while (!deadline.hasExpired() && !Interrupted)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                    int(std::max<qint64>(1, deadline.remainingTime())));
  return !Interrupted;
}

// A free name for a WAV kept in place of an MP3 that could not be made.
QString KeptWaveName(const QString& Mp3File) {
  const QFileInfo info(Mp3File);
  // completeBaseName drops only the last suffix: "out/talk.v1.mp3" gives "out/talk.v1.wav", then
  // "out/talk.v1-2.wav", "-3" and so on while each exists.
  const QString base = info.dir().filePath(info.completeBaseName());
  QString name = base + QStringLiteral(".wav");
  for (int i = 2; QFileInfo::exists(name); ++i)
    name = base + QStringLiteral("-%1.wav").arg(i);
  return name;
}

} // namespace

int RunSay(const QStringList& args, QTextStream& out, QTextStream& err) {
  TToolCommand command(
      QStringLiteral("nodewise-tool"),
      QStringLiteral("say TEXT [--lang L] [--voice NAME] [--wav FILE | --mp3 FILE]"),
      QStringLiteral("Speaks a text through the voice server, or writes it into a sound file. A "
                     "text that begins\nwith \"-\" is given after \"--\"."));
  command.AddOption(QStringLiteral("lang"),
                    QStringLiteral("the language to speak (the editor's default language)"),
                    QStringLiteral("L"));
  command.AddOption(QStringLiteral("voice"), QStringLiteral("a voice of that language by its name"),
                    QStringLiteral("NAME"));
  AddOutputOptions(command);
  TOutputOptions output;
  if (const auto status = ReadArguments(command, args, out, err, output))
    return *status;
  QString lang = command.Value(QStringLiteral("lang"));
  const QString voice = command.Value(QStringLiteral("voice"));
  const QStringList texts = command.Arguments();
  // A text of spaces only is refused as empty.
  if (texts.size() != 1 || texts.first().trimmed().isEmpty())
    return command.UsageError(err, QStringLiteral("say wants one text that is not empty"));

  TVoiceClient client;
  if (!ConnectClient(client, err))
    return 1;
  // Without --lang the client's default language is used, known only after connecting.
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
    // Asked after the language is selected, so the names are those of that language's voices.
    client.GetVoicesNames(names);
    if (!names.contains(voice)) {
      err << "nodewise-tool: " << lang << " has no voice called '" << voice
          << "'; its voices are: " << names.join(QStringLiteral(", ")) << '\n';
      return 1;
    }
    client.SelectVoiceByName(voice);
  }

  // Installed only after every check, so Ctrl+C during the argument checks is handled by the
  // previous handler.
  TInterruptGuard guard(client);
  const QString text = texts.first();
  if (output.Wav.isEmpty() && output.Mp3.isEmpty()) {
    client.Say(text);
    client.WaitUntilTalkEnd();
    // A talk still going after an interrupt is stopped before the failure is read.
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
  // ReadArguments allows only one of the two, so an empty Mp3 means a WAV was asked for.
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

int RunRead(const QStringList& args, QTextStream& out, QTextStream& err) {
  TToolCommand command(
      QStringLiteral("nodewise-tool"), QStringLiteral("read MAP [--wav FILE | --mp3 FILE]"),
      QStringLiteral("Reads a whole map aloud in its reading order, or into a sound file."));
  AddOutputOptions(command);
  TOutputOptions output;
  if (const auto status = ReadArguments(command, args, out, err, output))
    return *status;
  // Exactly one bare word, the map file.
  if (command.Arguments().size() != 1)
    return command.UsageError(err);
  const QString fileName = command.Arguments().first();
  TRichEdit richEdit;
  TMap map(false, &richEdit);
  {
    QString reason;
    // The file is checked before loading so that a missing file, a file that is not a map and a
    // newer format each get their own reason.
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
  // Rewinds the presentation so the read order is walked from its start.
  map.ResetSlideShow();
  TReadOrder& order = *map.Situation->Structure->ReadOrder;
  while (order.CanGoAhead()) {
    std::int32_t x = 0, y = 0, ly = 0, lx = 0;
    // Only the kind and the current element are used; the four coordinates are discarded.
    const TReadElementType kind = order.StepAhead(x, y, ly, lx);
    if (kind == rtUnknown)
      break;
    TEntry e;
    // Other kinds leave an empty entry. prepare skips it, but it still counts in n/count and still
    // has a pause after it.
    if (kind == rtObject || kind == rtArrow) {
      e.Text = order.CurrentElementText();
      // Line breaks become single spaces: "a\r\nb" gives "a b".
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
  // The same value is given to Pause and to AppendSilence, so speaking aloud and writing a file
  // keep the same gaps.
  const int pause = settings.Pause();

  QSet<QString> unspoken;
  // True when the entry is to be spoken. Blank texts are skipped quietly. A language for which the
  // settings cannot prepare a voice is skipped too, and it is reported only the first time it
  // occurs.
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
        // A line on out before each spoken entry, such as "3/12" then a tab and the text.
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
      // There is a pause after every entry but the last, even after a skipped one; the pause fails
      // only on Ctrl+C.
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
  // With an MP3 the speech fills the bar to 60 %, and encoding fills the rest.
  const int speechShare = mp3 ? 60 : 100;
  TProgressBar bar(err);
  bar.Show(0);
  int current = 0;
  // Maps one element's progress into the whole bar. For example, with count 4, current 1, Percent
  // 50 and a 60 % share: (100 + 50) * 60 / 400 = 22.
  client.OnAudioFileProgress = [&](int Percent) {
    bar.Show((current * 100 + Percent) * speechShare / (count * 100));
  };
  // A WAV is written straight into the target file; an MP3 first needs an intermediate WAV in the
  // work folder.
  const QString combined = mp3 ? work.filePath(QStringLiteral("all.wav")) : output.Wav;
  TWaveWriter writer(combined, SpeechWaveRate, 1);
  if (!writer.IsOpen()) {
    bar.Finish();
    err << "nodewise-tool: " << combined << " cannot be written: " << writer.ErrorString() << '\n';
    return 1;
  }
  // Uses the captured current, so the progress callback sees which element is being made.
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
      // Each piece is removed once it is appended, so only one piece is kept at a time.
      QFile::remove(piece);
    }
    if (current + 1 < count)
      writer.AppendSilence(pause);
    // Example: with count 4, after the second element the bar reads 2 * 60 / 4 = 30.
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
  // Encoding progress from 0 to 100 maps to 60 to 100 on the bar.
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
  // The encoder error gets a sentence added when LameAvailable() is false. The combined WAV is
  // moved out of the temporary folder, which is removed on return, under a free name beside the
  // MP3.
  if (!LameAvailable()) {
    const QString kept = KeptWaveName(output.Mp3);
    if (QFile::rename(combined, kept) || QFile::copy(combined, kept))
      err << " The reading was saved as " << kept << '.';
  }
  err << '\n';
  return 1;
}

} // namespace nwtool
