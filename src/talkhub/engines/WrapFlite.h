#pragma once

// The Flite engine: English voices of the Flite library (libflite.so.1 and one library per
// voice), loaded with dlopen when the engine is first used. A machine without the libraries has
// an engine without voices.
//
// Libraries: by their names on the system's library path, or, when the engine's path is set, from
// that folder only, which must be absolute, exist and not be writable by others (a folder anyone
// may write could hand the server a library of theirs). The environment variable
// NW_FLITE_LIBRARY names another main library (tests point it at a name that does not exist).
//
// Speech: each sentence is synthesised into an utterance whose audio is handed on as the library
// makes it (its streaming callback), with the words, known by then, in the first part; the
// utterance's word relation gives
// every word's first sample (the end of the segment before the word's first segment) and the
// word's place in the text (its token's position in the text given). Speed stretches the
// durations (50 normal, 0 twice as slow, 100 twice as fast); pitch moves the voice's mean pitch
// where the voice has one.

#include "WrapLib.h"

#include <map>

class TEngineFlite : public TEngineLib {
public:
  explicit TEngineFlite(const QString& aInitPath);
  ~TEngineFlite() override;

  QString QueryVoices() override;
  bool Available() override;
  void DoneSession() override {}

  struct TVoiceDef {
    const char* Name;    // the catalogue's name
    const char* Library; // file name of the voice library
    const char* Register;
    const char* Gender;
  };
  static const std::vector<TVoiceDef>& Voices();

protected:
  TLibAudio Synthesize(const QString& Piece, const TLibSettings& Settings,
                       const TEmit& Emit) override;

private:
  struct TApi;
  void* Open(const QString& FileName);
  bool LoadMain();
  void* VoiceOf(const QString& Name);

  std::unique_ptr<TApi> FApi;
  bool FTried = false;
  void* FMain = nullptr;
  std::map<QString, void*> FVoiceLibs; // file name -> handle (main thread)
  std::map<QString, void*> FCstVoices; // voice name -> cst_voice* (worker)
  QString FFolderError;
};
