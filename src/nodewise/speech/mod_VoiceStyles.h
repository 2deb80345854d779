#pragma once

// Voice styles: how text of a marking colour is spoken (voice, language, speed, pitch, volume,
// scanning). The rich text front-end asks the provider for the style of a run's voice-style
// colour (the base style for text without one) and puts the style's begin and end tags around
// the run in the text it sends; the tags are the universal prefixes of the request format, which
// the voice server turns into changes of the speech within the one request.

#include "TColor.h"

#include <QString>

#include <memory>
#include <vector>

class TVoiceClient;

enum TVoiceOption {
  voChangeVoice,
  voChangeLanguage,
  voChangeSpeed,
  voChangePitch,
  voChangeVolume,
  voChangeScan,
};

// A set of TVoiceOption, bit n for member n.
class TVoiceOptions {
public:
  TVoiceOptions() = default;
  TVoiceOptions(std::initializer_list<TVoiceOption> Options) {
    for (const TVoiceOption o : Options)
      Include(o);
  }
  bool Has(TVoiceOption o) const { return FBits & (1u << o); }
  void Include(TVoiceOption o) { FBits |= 1u << o; }
  void Exclude(TVoiceOption o) { FBits &= ~(1u << o); }
  bool operator==(const TVoiceOptions&) const = default;
  static TVoiceOptions All() {
    return {voChangeVoice, voChangeLanguage, voChangeSpeed,
            voChangePitch, voChangeVolume,   voChangeScan};
  }

private:
  unsigned FBits = 0;
};

class TVoiceStyle {
public:
  QString Name; // "VoiceStyle" and the number of styles the collection held before it
  TVoiceOptions Options;
  QString Voice;    // the voice's alias in the catalogue
  QString Language; // "it-IT"
  int Speed = 50;
  int Pitch = 50;
  int Volume = 75;
  bool Scan = false;
  TColor Color = clNone; // the marking colour that selects this style

  // A blank, then "prefix=value " for each option set, in the order of TVoiceOption.
  QString GetBeginTag() const;
  // A blank, then "prefix/ " for each option set, in the reverse order.
  QString GetEndTag() const;
  // Copies options, voice, language, speed, pitch, volume and scan (not name and colour).
  void Assign(const TVoiceStyle& Source);
  QString DisplayName() const { return Name; }
};

class TVoiceStylesProvider {
public:
  // The styles, the base style first. Adding names the new style.
  TVoiceStyle& Add();
  void Clear() { FVoiceStyles.clear(); }
  int Count() const { return int(FVoiceStyles.size()); }
  TVoiceStyle& At(int Index) { return *FVoiceStyles.at(size_t(Index)); }
  // Copies every style of Styles.
  void SetVoiceStyles(const TVoiceStylesProvider& Styles);

  // The first style; null when there is none.
  TVoiceStyle* GetBaseStyle() const;
  // The first style of that colour; null when none has it.
  TVoiceStyle* GetStyleFromColor(TColor Color) const;
  // The base style gets all six options with the client's current voice, language, speed,
  // pitch, volume and scan (nothing without a client or a base style).
  void SyncBaseStyle(const TVoiceClient* VoiceClient);

private:
  std::vector<std::unique_ptr<TVoiceStyle>> FVoiceStyles;
};
