/*
 * Registers the speak command's options on a TToolCommand, then turns a parsed command line into a
 * TSpeakArguments, checking the numeric options and the single text. AddSpeakOptions must run
 * before ReadSpeakArguments so that Parse knows the options that are read back here.
 */
#include "SpeakArguments.h"

#include <ToolCommandLine.h>
#include <mod_VoiceCommon.h>

#include <QFileInfo>
#include <QTextStream>

namespace thtool {

namespace {

// The options whose value must be a whole number from 0 to 100; the loop below picks the field to
// set by comparing the option name with these strings.
const char* const ValueOptions[] = {"speed", "pitch", "volume"};

} // namespace

void AddSpeakOptions(TToolCommand& Command, const QString& VoiceValue, const QString& VoiceHelp) {
  Command.AddOption(QStringLiteral("lang"), QStringLiteral("the language to speak (it-IT)"),
                    QStringLiteral("L"));
  Command.AddOption(QStringLiteral("voice"), VoiceHelp, VoiceValue);
  Command.AddOption(QStringLiteral("speed"),
                    QStringLiteral("speed from 0 to 100 (%1)").arg(VC_DefaultSpeed),
                    QStringLiteral("N"));
  Command.AddOption(QStringLiteral("pitch"),
                    QStringLiteral("pitch from 0 to 100 (%1)").arg(VC_DefaultPitch),
                    QStringLiteral("N"));
  Command.AddOption(QStringLiteral("volume"),
                    QStringLiteral("volume from 0 to 100 (%1)").arg(VC_DefaultVolume),
                    QStringLiteral("N"));
  Command.AddOption(QStringLiteral("wav"), QStringLiteral("write a 16 kHz WAV file instead"),
                    QStringLiteral("FILE"));
  Command.AddOption(QStringLiteral("positions"),
                    QStringLiteral("print where each word starts as it is heard"));
}

std::optional<int> ReadSpeakArguments(TToolCommand& Command, const QStringList& Args,
                                      QTextStream& out, QTextStream& err, TSpeakArguments& Speak) {
  // A status here means Parse has already written the help or an error, and that status becomes
  // the exit status.
  if (const auto status = Command.Parse(Args, out, err))
    return status;
  // Built apart and copied into Speak only at the end, so Speak is left untouched on every error
  // return.
  TSpeakArguments a;
  a.Speed = VC_DefaultSpeed;
  a.Pitch = VC_DefaultPitch;
  a.Volume = VC_DefaultVolume;
  for (const char* name : ValueOptions) {
    const QString option = QString::fromLatin1(name);
    if (!Command.IsSet(option))
      continue;
    const QString text = Command.Value(option);
    bool ok = false;
    const int v = text.toInt(&ok);
    // "fast" fails toInt and "150" parses but is out of range; both give the value error.
    if (!ok || v < 0 || v > 100) {
      return Command.ValueError(
          err,
          QStringLiteral("--%1 wants a whole number from 0 to 100, not '%2'").arg(option, text));
    }
    (option == QLatin1String("speed")   ? a.Speed
     : option == QLatin1String("pitch") ? a.Pitch
                                        : a.Volume) = v;
  }
  const QStringList texts = Command.Arguments();
  // Exactly one free argument, the text; none, or two from an unquoted phrase, is a usage error.
  if (texts.size() != 1)
    return Command.UsageError(err);
  a.Text = texts.first();
  if (Command.IsSet(QStringLiteral("lang")))
    a.Lang = Command.Value(QStringLiteral("lang"));
  a.Voice = Command.Value(QStringLiteral("voice"));
  if (Command.IsSet(QStringLiteral("wav"))) {
    const QString wav = Command.Value(QStringLiteral("wav"));
    if (wav.isEmpty())
      return Command.ValueError(err, QStringLiteral("--wav needs a file name"));
    // The file may be written by another process (the voice server): it needs the full path.
    a.Wav = QFileInfo(wav).absoluteFilePath();
  }
  a.Positions = Command.IsSet(QStringLiteral("positions"));
  Speak = a;
  return std::nullopt;
}

} // namespace thtool
