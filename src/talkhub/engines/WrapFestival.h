#pragma once

// The Festival engine: Italian and English voices of Festival. Debian ships Festival as a program
// (and a static library built for that program alone), so the engine drives one `festival --pipe`
// child process per server, started on first use and kept: a module of ours linking the static
// library would tie the server to that library's exact build and bring its crashes into the
// server's process; a child can be killed when it hangs, and a crash costs one text.
//
// Text reaches Festival inside a Scheme string: backslashes and double quotes are escaped and
// control characters become spaces, so a text holding Scheme is spoken as text. Each sentence is
// synthesised with SynthText into a temporary WAV file; the utterance's Word relation gives each
// word's start (the end of the segment before its first segment) and its token, found in order in
// the text for its position. A child that does not answer within 30 s is killed (and started
// again for the next text); one that ends is started again.
//
// The program: "festival" on the search path, or in the engine's path when set (absolute, not
// writable by others). NW_FESTIVAL_PROGRAM names another program (tests point it at a name that
// does not exist). A voice is listed when its folder exists under /usr/share/festival/voices.

#include "WrapLib.h"

class TEngineFestival : public TEngineLib {
public:
  explicit TEngineFestival(const QString& aInitPath);
  ~TEngineFestival() override;

  QString QueryVoices() override;
  bool Available() override;
  void DoneSession() override {}

  struct TVoiceDef {
    const char* Name;
    const char* Folder; // under the voices folder
    const char* Select; // the Scheme function that selects it
    const char* Gender;
  };
  static const std::vector<TVoiceDef>& Voices();
  // The text as a Scheme string literal.
  static QByteArray SchemeString(const QString& Text);

protected:
  TLibAudio Synthesize(const QString& Piece, const TLibSettings& Settings,
                       const TEmit& Emit) override;

private:
  QString Program() const;
  bool EnsureChild(QString& Error);

  QString FProgram;
  bool FChecked = false;
  void KillChild();
  // The child and its pipes; worker thread only.
  struct TChild {
    int Pid = -1;
    int In = -1;
    int Out = -1;
  };
  TChild FChild;
  QString FWaveFile;
};
