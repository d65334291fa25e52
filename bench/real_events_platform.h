// The scripted platform of the tests, except for event rounds, pauses and the
// busy cursor, which are the program's own: what a window's long loop costs
// is mostly those.
#pragma once

#include "mixed_platform.h"

namespace karvelo::bench {

class RealEventsPlatform final : public karvelo::testing::MixedPlatform {
public:
    RealEventsPlatform() : MixedPlatform({.events = true}) {}
};

}  // namespace karvelo::bench
