#pragma once

// The speech layer: voices of espeak-ng behind a small voice object that speaks marked-up text
// asynchronously and reports each word when it is heard.
//
// Voices. SpVoiceTokens() lists one token per espeak-ng voice of the languages the system offers
// (it-IT, en-GB, en-US, fr-FR, de-DE, es-ES, pt-PT, pt-BR, la-LA), each as a male voice (the
// language's own espeak-ng voice) and, where espeak-ng has a female variant, a female voice.
// Tokens carry the attributes Name ("eSpeak NG Italian Female"), Gender ("Male", "Female"),
// Language ("it-IT"), Vendor ("eSpeak NG") and a stable Id. SpGetVoices selects tokens by
// required attributes written "Name=value;Gender=value" (names and values compared without case).
// The list is read once per process, when the synthesiser starts; without espeak-ng's data it is
// empty and no voice object can be made.
//
// Markup. Speak takes text in which these elements (names and attributes in any case, values in
// double or single quotes) change the speech of their content:
//   <VOICE REQUIRED="NAME=x">...</VOICE>  the first voice meeting the required attributes; when
//                                          none does, the voice stays as it is
//   <RATE SPEED="n">...</RATE>             rate n, -10 (slowest) to 10 (fastest), 0 normal; the
//                                          value replaces the voice's Rate for the content
//   <PITCH MIDDLE="n">...</PITCH>          pitch n, -10 to 10, 0 normal
//   <VOLUME LEVEL="n">...</VOLUME>         n percent (0 to 100) of the voice's Volume
//   <SILENCE MSEC="n"/>                    n milliseconds of silence (at most one minute)
// The empty form of VOICE, RATE, PITCH and VOLUME changes the speech up to the end of the
// enclosing element. Values out of range are clamped; an element whose value is not a number
// changes nothing. Anything else, also a "<" that starts no such element, is spoken as text:
// there are no entities.
//
// Positions. OnWord gives the 0-based position, in UTF-16 code units, of the first character of
// the word in the text given to Speak, markup included, and its length. A symbol that espeak-ng
// reads out as several words (an emoji) is reported once, at the symbol.
//
// Speaking. Speak returns at once with the stream number of the text; texts are spoken one after
// the other, in the order given. Skip(n) moves the stream being heard on by n sentences; a count
// past its end ends it (and the next stream follows). Synthesis runs on one thread of the
// process, ahead of the output by at most a few seconds of audio, so that memory stays bounded
// whatever the length of the text; one text of all voices is synthesised at a time.
//
// Timing. The output takes audio a little ahead of what is heard (about a tenth of a second on a
// sound device). OnStartStream is raised when the first audio of a stream is handed to the
// output; OnWord when the output has played the word's first sample (for a file: written it);
// OnEndStream when the stream has been heard to its end or skipped. Skip drops the audio the
// output holds, so that the sound ends at once. Volume acts on audio as it is handed to the
// output, so also on speech in progress; Rate acts from the next Speak.
//
// Output. To the default sound device through Qt Multimedia, or to a WAV file of 16 kHz, 16-bit
// mono (resampled from espeak-ng's 22050 Hz). With no sound device, or with the environment
// variable NW_SPEECH_OUTPUT set to "silent", the device output plays silently in real time, so
// events keep the timing they would have when heard. A WAV file is written beside its final name
// and replaces it when the output changes again (or the voice goes): readers never see half a
// file. A file stops growing at the 4 GB limit of the format.
//
// Threads. A voice lives on the thread that made it, which must run a Qt event loop; every event
// is raised on that thread, from the event loop or from inside WaitUntilDone. Handlers may call
// the voice again, and may delete it.

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TSpOutput;
struct TSpStream;

constexpr int SpNativeRate = 22050; // espeak-ng's sample rate
constexpr int SpFileRate = 16000;   // WAV file output

struct TSpVoiceToken {
  QString Id;
  QString Name;
  QString Gender;
  QString Language;
  QString Vendor;
  // What espeak-ng is given to select the voice: "roa/it+f3".
  QByteArray EspeakName;

  bool IsNull() const { return Id.isEmpty(); }
  // "Name", "Gender", "Language", "Vendor" or "Id" (any case); empty for others.
  QString GetAttribute(const QString& Attribute) const;
  // Whether every "Name=value" of Required (separated by ";") matches; an empty one always does.
  bool Matches(const QString& Required) const;
};

// Whether the synthesiser started (and has its data). Starts it on the first call.
bool SpAvailable();
const std::vector<TSpVoiceToken>& SpVoiceTokens();
std::vector<TSpVoiceToken> SpGetVoices(const QString& RequiredAttributes);

class TSpVoice {
public:
  // Null when the synthesiser is not available.
  static std::unique_ptr<TSpVoice> Create();
  ~TSpVoice();
  TSpVoice(const TSpVoice&) = delete;
  TSpVoice& operator=(const TSpVoice&) = delete;

  const TSpVoiceToken& Voice() const { return FVoice; }
  // Takes a token of SpVoiceTokens() (by Id); false and no change otherwise.
  bool SetVoice(const TSpVoiceToken& Token);

  int Volume() const { return FVolume; }
  void SetVolume(int Volume); // 0 to 100
  int Rate() const { return FRate; }
  void SetRate(int Rate); // -10 to 10

  // The sound device (or its silent stand-in). Completes a WAV file being written.
  void SetOutputToDefaultDevice();
  // False when the file cannot be made; the output is then the default device.
  bool SetOutputToWaveFile(const QString& Path);
  bool OutputIsFile() const;

  uint32_t Speak(const QString& Text);
  void Skip(int Sentences);
  // True when every stream has been heard; waits at most TimeoutMs (0: just looks).
  bool WaitUntilDone(int TimeoutMs);
  bool IsDone() const;

  // Samples (at SpNativeRate) the output has played since it was set.
  int64_t PlayedSamples();
  // Inside OnWord: the output sample at which the word's audio starts, to compare with
  // PlayedSamples.
  int64_t WordOutputSample() const { return FWordOutputSample; }

  std::function<void(uint32_t Stream)> OnStartStream;
  std::function<void(uint32_t Stream, int Position, int Length)> OnWord;
  std::function<void(uint32_t Stream)> OnEndStream;

private:
  TSpVoice();
  void Pump();
  bool Step(const std::shared_ptr<bool>& Alive);
  bool HandOut();
  void Rewind(int64_t Played);
  void SetOutput(std::unique_ptr<TSpOutput> Output);

  TSpVoiceToken FVoice;
  int FVolume = 100;
  int FRate = 0;
  uint32_t FNextStream = 1;
  std::unique_ptr<TSpOutput> FOutput;
  std::vector<std::shared_ptr<TSpStream>> FQueue;
  // Drives the voice from the event loop. Not a child of the voice: a handler may delete the voice
  // while the timer's signal or an event posted to it is being delivered, so it goes later.
  class QTimer* FTimer = nullptr;
  bool FPumping = false;
  std::atomic<bool> FNotifyPending{false};
  std::vector<int16_t> FScratch;
  int64_t FWordOutputSample = 0;
  std::shared_ptr<bool> FAlive;
};
