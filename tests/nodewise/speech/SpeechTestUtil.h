#pragma once

// The voice client against a private voice server (tests/support/voice): this process is the
// server's client, so that a client made here starts and finds it; nothing is left running when
// the test ends.

#include "TestSupport.h"
#include "VoiceServerSandbox.h"
#include "WaitFor.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class TVoiceClient;

namespace sptest {

using nwtest::WaitFor;

// Bounds of every wait: the tests run on a busy two-core machine.
constexpr int WaitMs = nwtest::DefaultWaitMs;

class TPrivateServer : public nwtest::TVoiceServerSandbox {
public:
  TPrivateServer();

  // A client aimed at this server's program (not yet connected).
  std::unique_ptr<TVoiceClient> NewClient() const;
  // NewClient, connected, with the catalogue; fails the test otherwise.
  std::unique_ptr<TVoiceClient> ConnectedClient() const;
};

// MPEG audio frames of an MP3 file, read by their headers from the first to the end.
struct TMp3Frames {
  int Count = 0;
  int Version = 0; // 1, 2 (2.5 counts as 2)
  int Layer = 0;   // 3
  int BitRate = 0; // kbit/s
  int SampleRate = 0;
  bool Mono = false;
  bool Copyright = false;
  bool Original = false;
  bool Consistent = true; // every frame has the first frame's settings and frames follow on
};
TMp3Frames ReadMp3Frames(const QByteArray& Bytes);

// Duration reported by soxi for a sound file, seconds; negative when sox cannot read it.
double SoxDuration(const QString& File);

// Files in a folder (names), for checking that nothing was left behind.
QStringList FilesIn(const QString& Folder);

} // namespace sptest
