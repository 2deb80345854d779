/*
 * Holds the state shared by reading front-ends. Play mode and pause raise their events only on a
 * real change, disabling ends play mode, and a parameter list keeps one value per name (compared
 * without case), replacing values in place.
 */
#include "mod_FrontEnd.h"

#include <algorithm>

void TFrontEnd::SetPlayMode(bool Value) {
  if (Value == FPlayMode)
    return;
  // The flag changes before EnterPlayMode runs, so a nested SetPlayMode(false) from inside it sees
  // play mode on and takes the off path.
  FPlayMode = Value;
  if (Value) {
    EnterPlayMode();
  } else {
    // Leaving play mode clears the pause silently: no OnPauseChange is raised.
    FPaused = false;
    LeavePlayMode();
  }
  // EnterPlayMode may have switched play mode off again: that change told its own event.
  if (FPlayMode == Value)
    DoModeChange();
}

void TFrontEnd::SetPaused(bool Value) {
  if (Value == FPaused)
    return;
  FPaused = Value;
  DoPauseChange();
}

void TFrontEnd::SetEnabled(bool Value) {
  FEnabled = Value;
  // Disabling also leaves play mode; enabling does not enter it.
  if (!Value)
    SetPlayMode(false);
}

void TFrontEnd::DoModeChange() {
  if (OnModeChange)
    OnModeChange();
}

void TFrontEnd::DoPauseChange() {
  if (OnPauseChange)
    OnPauseChange();
}

QString TFrontEnd::GetWordAtCursor(int& OffsetInWord) {
  OffsetInWord = 0;
  return GetCurrentWord();
}

void TFrontEnd::AddParam(const QString& aParamName, const QString& aValue) {
  for (auto& [name, value] : FParamsList) {
    if (name.compare(aParamName, Qt::CaseInsensitive) == 0) {
      value = aValue;
      return;
    }
  }
  FParamsList.emplace_back(aParamName, aValue);
}

QString TFrontEnd::GetParamValue(const QString& aParamName) const {
  const auto it = std::find_if(FParamsList.begin(), FParamsList.end(), [&](const auto& p) {
    return p.first.compare(aParamName, Qt::CaseInsensitive) == 0;
  });
  return it == FParamsList.end() ? QString() : it->second;
}

QString TFrontEnd::GetParamNameFromIndex(int aParamIndex) const {
  if (aParamIndex < 0 || aParamIndex >= GetParamCount())
    return {};
  return FParamsList[size_t(aParamIndex)].first;
}

QString TFrontEnd::GetParamValueFromIndex(int aParamIndex) const {
  if (aParamIndex < 0 || aParamIndex >= GetParamCount())
    return {};
  return FParamsList[size_t(aParamIndex)].second;
}
