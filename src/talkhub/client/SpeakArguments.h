#pragma once

// The arguments of talkhub-tool's speak command, the same whether the text is spoken in process
// or through the voice server: TEXT [--lang L] [--voice NAME] [--speed N] [--pitch N]
// [--volume N] [--wav FILE] [--positions]. Speed, pitch and volume are whole numbers from 0 to
// 100; the language defaults to it-IT.

#include <QString>
#include <QStringList>

#include <optional>

class QTextStream;
class TToolCommand;

namespace thtool {

struct TSpeakArguments {
  QString Text;
  QString Lang = QStringLiteral("it-IT");
  QString Voice;
  QString Wav; // a full path, or empty: speak aloud
  int Speed = 0;
  int Pitch = 0;
  int Volume = 0;
  bool Positions = false;
};

// Adds the options of speak; a voice is named by a VoiceValue ("NAME", "ALIAS") that VoiceHelp
// explains.
void AddSpeakOptions(TToolCommand& Command, const QString& VoiceValue, const QString& VoiceHelp);
// Reads the command's arguments into Speak. Nothing when the text is to be spoken; else the exit
// status, with the help or the usage error written (TToolCommand::Parse).
std::optional<int> ReadSpeakArguments(TToolCommand& Command, const QStringList& Args,
                                      QTextStream& out, QTextStream& err, TSpeakArguments& Speak);

} // namespace thtool
