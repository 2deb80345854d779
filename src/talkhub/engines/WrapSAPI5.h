#pragma once

// The first engine: speaks through the speech layer (SpeechLib.h), over espeak-ng.
//
// Values: a request's volume, pitch and speed (0 to 100) become the layer's scales with integer
// arithmetic that truncates toward zero: volume v * 100 / 100, pitch and rate x * 20 / 100 - 10
// (-10 to 10, 50 gives 0). Universal prefixes become the layer's markup: VOICE, RATE, PITCH and
// VOLUME elements; emotion, language and reading-mode marks are removed. In word-by-word reading
// (`scan` "1") a 400 ms SILENCE goes before every run of spaces and line breaks that follows a
// word. The whole text is wrapped in a PITCH element with the request's pitch.
//
// Speaking is asynchronous: ExecuteTHRequest sets status 1 and returns; a 50 ms poll timer, once
// all queued speech has been heard, completes a WAV file and then sets status 0 (so the file is
// whole when status 0 is reported, also to a handler in this process). A speed change while a text
// is heard on the sound device acts from its next word (the rest of the text is given to the layer
// again at the new rate); a text queued behind it, or a file, takes it with the next text. Word
// events report, while the status is 1, the 1-based position of the word in the request's own text,
// mapped through the rewrite of the text that the word came from. Stop sets status 0 and ends the
// text being spoken at once, with every text queued behind it with "say_queue".
//
// A request whose voice (voice_internal) is not installed answers ERR_SAPI5_VoiceNotFound and
// speaks nothing. Without a voice object (the synthesiser did not start) every operation that
// needs one answers ERR_SAPI5_CannotInitEngine and QueryVoices lists no voice.

#include "SpeechLib.h"
#include "WrapSAPI.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTimer;

class TEngineSAPI5 : public TEngineSAPI {
public:
  using TVoiceFactory = std::function<std::unique_ptr<TSpVoice>()>;

  // Factory makes the voice object; by default TSpVoice::Create.
  explicit TEngineSAPI5(const QString& aInitPath, const TVoiceFactory& Factory = {});
  ~TEngineSAPI5() override;

  QString InitSession(const QString& Output) override;
  void DoneSession() override;
  void PreprocessText() override;
  void TranslatePrefixes() override;
  QString ExecuteTHRequest() override;
  QString TranslatePrefixParam(TUniversalPrefix Id, const QString& Param) override;
  QString QueryVoices() override;
  QString SetAudioOutput(const QString& Output) override;
  QString SetVolume(int Volume) override;
  QString SetPitch(int Pitch) override;
  QString SetSpeed(int Speed) override;
  QString Stop() override;
  QString GetEnginePrefix(TUniversalPrefix Id, bool Flag) override;

  // The layer's values of the request scales.
  static int SapiVolume(int Volume) { return Volume * 100 / 100; }
  static int SapiPitch(int Pitch) { return Pitch * 20 / 100 - 10; }
  static int SapiRate(int Speed) { return Speed * 20 / 100 - 10; }

  // The text as it went to the voice with the last request (for the curious: the tool, tests).
  const QString& SpokenText() const { return FText; }
  TSpVoice* Voice() const { return SpVoice.get(); }

private:
  void PollStatus();
  void WordEvent(uint32_t Stream, int Position);
  void AddWordPauses();

  std::unique_ptr<TSpVoice> SpVoice;
  TSpVoiceToken SOVoiceToken;
  std::unique_ptr<QTimer> TmrPollStatus;
  // Each stream still being spoken: the rewrite of its request, for its word positions, and for
  // a text given again from a word (a speed change), where it starts in the rewritten text and
  // the markup put before it.
  struct TStreamMap {
    std::shared_ptr<const TTextMapper> Map;
    std::shared_ptr<const QString> Source;
    int Offset = 0;
    int PrefixLength = 0;
  };
  std::map<uint32_t, TStreamMap> FStreamMaps;
  // A speed asked for while a text is heard, applied from its next word.
  std::optional<int> FPendingRate;
};
