/*
 * Builds the tag text that wraps a run in voice-style changes, and keeps the ordered list of
 * styles. PrefixOf maps each option to its universal prefix. GetBeginTag opens the set options in
 * TVoiceOption order and GetEndTag closes them in reverse, so the changes nest. The provider owns
 * its styles; the first is the base style, which SyncBaseStyle refreshes from a client's
 * parameters.
 */
#include "mod_VoiceStyles.h"

#include "mod_VoiceClient.h"
#include "mod_VoiceCommon.h"

namespace {

// The prefix of each option, in the order of TVoiceOption (scan has two, by the style's value).
TUniversalPrefix PrefixOf(TVoiceOption o, bool Scan) {
  switch (o) {
  case voChangeVoice:
    return upVoice;
  case voChangeLanguage:
    return upLanguage;
  case voChangeSpeed:
    return upSpeed;
  case voChangePitch:
    return upPitch;
  case voChangeVolume:
    return upVolume;
  // Any option not listed above also lands here, and the style's Scan flag chooses the ON or OFF
  // prefix.
  case voChangeScan:
  default:
    return Scan ? upScanON : upScanOFF;
  }
}

} // namespace

QString TVoiceStyle::GetBeginTag() const {
  QString tag = QStringLiteral(" ");
  const auto add = [&](TVoiceOption o, const QString& value) {
    if (!Options.Has(o))
      return;
    // Example: a style with only voChangeSpeed set and Speed 60 gives " ", then the opening speed
    // prefix and "60 ".
    tag += GetUniversalPrefix(PrefixOf(o, Scan), true) + value + QLatin1Char(' ');
  };
  add(voChangeVoice, Voice);
  add(voChangeLanguage, Language);
  add(voChangeSpeed, QString::number(Speed));
  add(voChangePitch, QString::number(Pitch));
  add(voChangeVolume, QString::number(Volume));
  add(voChangeScan, QString()); // the scan marks carry no value
  return tag;
}

QString TVoiceStyle::GetEndTag() const {
  QString tag = QStringLiteral(" ");
  // This is the exact reverse of GetBeginTag's order, so the last change opened is the first
  // closed.
  for (const TVoiceOption o : {voChangeScan, voChangeVolume, voChangePitch, voChangeSpeed,
                               voChangeLanguage, voChangeVoice}) {
    if (Options.Has(o))
      tag += GetUniversalPrefix(PrefixOf(o, Scan), false) + QLatin1Char(' ');
  }
  return tag;
}

void TVoiceStyle::Assign(const TVoiceStyle& Source) {
  Options = Source.Options;
  Voice = Source.Voice;
  Language = Source.Language;
  Speed = Source.Speed;
  Pitch = Source.Pitch;
  Volume = Source.Volume;
  Scan = Source.Scan;
}

TVoiceStyle& TVoiceStylesProvider::Add() {
  auto style = std::make_unique<TVoiceStyle>();
  // The number is the count before adding, so the first style is "VoiceStyle0".
  style->Name = QStringLiteral("VoiceStyle") + QString::number(FVoiceStyles.size());
  FVoiceStyles.push_back(std::move(style));
  return *FVoiceStyles.back();
}

void TVoiceStylesProvider::SetVoiceStyles(const TVoiceStylesProvider& Styles) {
  // Without this guard, clearing first would destroy the very styles about to be copied.
  if (&Styles == this)
    return;
  FVoiceStyles.clear();
  for (const auto& s : Styles.FVoiceStyles)
    FVoiceStyles.push_back(std::make_unique<TVoiceStyle>(*s));
}

TVoiceStyle* TVoiceStylesProvider::GetBaseStyle() const {
  return FVoiceStyles.empty() ? nullptr : FVoiceStyles.front().get();
}

TVoiceStyle* TVoiceStylesProvider::GetStyleFromColor(TColor Color) const {
  for (const auto& s : FVoiceStyles)
    if (s->Color == Color)
      return s.get();
  return nullptr;
}

void TVoiceStylesProvider::SyncBaseStyle(const TVoiceClient* VoiceClient) {
  TVoiceStyle* base = GetBaseStyle();
  if (!VoiceClient || !base)
    return;
  base->Options = TVoiceOptions::All();
  const TVoiceParams& p = VoiceClient->Params();
  base->Voice = p.Voice;
  base->Language = p.Language();
  base->Speed = p.Speed();
  base->Pitch = p.Pitch();
  base->Volume = p.Volume();
  base->Scan = p.Scan;
}
