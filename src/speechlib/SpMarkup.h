#pragma once

// Reads the markup of a text given to TSpVoice::Speak (see SpeechLib.h) into segments: runs of
// text spoken with one voice, rate, pitch and level, and silences.
//
// The reader walks the text once, from the start, as the synthesiser asks for the next segment,
// so a long text is never split up in advance. Each "<" is looked at only up to the next "<", so
// reading stays linear in the length of the text whatever it holds.

#include "SpeechLib.h"

#include <QString>

#include <vector>

constexpr int SpMinRate = -10;
constexpr int SpMaxRate = 10;
constexpr int SpMinPitch = -10;
constexpr int SpMaxPitch = 10;
constexpr int SpMaxSilenceMs = 60000;

struct TSpSegment {
  int Start = 0;     // position in the text of the first character
  int Length = 0;    // characters of text; 0 for a silence
  int SilenceMs = 0; // for a silence
  int Voice = 0;     // index into the token list
  int Rate = 0;      // SpMinRate to SpMaxRate
  int Pitch = 0;     // SpMinPitch to SpMaxPitch
  int Level = 100;   // percent of the voice's volume
};

class TSpMarkupReader {
public:
  // Voice is an index into Tokens (the voice outside any VOICE element), Rate the rate outside
  // any RATE element.
  TSpMarkupReader(const QString& Text, int Voice, int Rate,
                  const std::vector<TSpVoiceToken>& Tokens);

  // The next segment; false at the end of the text. Text segments are never empty; they may be
  // all white space.
  bool Next(TSpSegment& Segment);

private:
  enum TKind { tkVoice, tkRate, tkPitch, tkVolume, tkSilence };
  struct TState {
    int Voice;
    int Rate;
    int Pitch;
    int Level;
  };
  struct TOpen {
    TKind Kind;
    TState Saved;
  };
  struct TTag {
    TKind Kind;
    bool Closing = false;
    bool Empty = false;
    QString Value; // of the element's attribute, when it has one
    bool HasValue = false;
    int End = 0; // position after ">"
  };

  bool ReadTag(int At, TTag& Tag) const;
  // Applies a tag to the state; true when it is a silence to give out.
  bool Apply(const TTag& Tag, TSpSegment& Segment);

  const QString& FText;
  const std::vector<TSpVoiceToken>& FTokens;
  int FPos = 0;
  TState FState;
  std::vector<TOpen> FOpen;
};
