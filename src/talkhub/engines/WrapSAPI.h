#pragma once

// The family of the first engine: nothing beyond the base, kept as the place where what its
// engines share goes.

#include "WrapBase.h"

class TEngineSAPI : public TSpeechEngine {
public:
  using TSpeechEngine::TSpeechEngine;
};
