#pragma once
// Images and a frame recorder for the effect tests.
#include <vector>

#include "effects/TransitionContext.h"
#include "platform/raster/Dib24.h"

namespace kvtest {

constexpr kv::ColorRef kBackgroundColor = 0x00646464;  // (100, 100, 100)

// A solid image.
kv::Dib24 SolidImage(int w, int h, kv::ColorRef c);
// A picture in which no pixel equals the background colour and almost every
// pixel differs from its neighbours, so shifts and mirrors show.
kv::Dib24 GradientPicture(int w, int h);

// One frame as the loop reported it.
struct RecordedFrame {
    int percent;
    int drew;
    kv::Dib24 work;
};

// Runs one effect headlessly on a fake window: background and picture given,
// step 4 unless told, no real sleeping. Records every frame and the sleeps.
struct EffectRun {
    std::vector<RecordedFrame> frames;
    std::vector<int> sleeps;
    kv::Dib24 before;  // the work image before the first frame
    kv::Dib24 after;
};
EffectRun RunEffect(int effect, const kv::Dib24& background, const kv::Dib24& picture, int step = 4,
                    bool keepImages = true);

} // namespace kvtest
