#pragma once

// A private voice server for one test: a fresh GUID in the environment (the client asks for it
// and the program it starts inherits it), silent speech output, and nothing left running when the
// test ends.

#include "TestSupport.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class TVoiceClient;

namespace sptest {

// Bounds of every wait: the tests run on a busy two-core machine.
constexpr int WaitMs = 30000;

class TPrivateServer {
public:
  TPrivateServer();
  ~TPrivateServer();
  TPrivateServer(const TPrivateServer&) = delete;
  TPrivateServer& operator=(const TPrivateServer&) = delete;

  QString GUID;
  nwtest::TTempDir Dir;

  // A client aimed at this server's program (not yet connected).
  std::unique_ptr<TVoiceClient> NewClient() const;
  // NewClient, connected, with the catalogue; fails the test otherwise.
  std::unique_ptr<TVoiceClient> ConnectedClient() const;
  bool Running() const;
  // Ends the servers of this GUID (politely, then by force) and waits until none runs.
  void Shutdown();
  // Kills the servers of this GUID at once.
  void Kill() const;

private:
  QByteArray FOldGUID;
};

// Keeps the event loop running until Done or the bound; true when Done.
bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs = WaitMs);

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
