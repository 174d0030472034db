/*
 * Builds the images the effect tests share and runs one effect headlessly. RunEffect attaches a
 * transition context to a fake window and swaps its sleep and frame observer for recorders. It
 * then starts the context and copies the final work image. The observer's call at percent 0
 * becomes the before image, and every other call becomes a recorded frame.
 */
#include "tests/effects/TransitionFixtures.h"

#include "tests/effects/FakeTransitionWindow.h"

namespace kvtest {

kv::Dib24 SolidImage(int w, int h, kv::ColorRef c)
{
    kv::Dib24 img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.SetPixel(x, y, c);
    return img;
}

kv::Dib24 GradientPicture(int w, int h)
{
    kv::Dib24 img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Red and green carry x and y; blue never equals 100 so no pixel
            // matches the grey background.
            const uint8_t r = uint8_t((x * 7 + y) & 0xFF);
            const uint8_t g = uint8_t((y * 5 + x * 3) & 0xFF);
            // Blue is 150 plus a value from 0 to 99, so it stays in 150..249 and never reaches the
            // background's 100; at x 3, y 2 it is 157.
            const uint8_t b = uint8_t(150 + ((x + 2 * y) % 100));
            img.SetPixel(x, y, kv::MakeColorRef(r, g, b));
        }
    return img;
}

EffectRun RunEffect(int effect, const kv::Dib24& background, const kv::Dib24& picture, int step, bool keepImages)
{
    EffectRun run;
    FakeTransitionWindow window(background.Width(), background.Height(), 0);
    TransitionContext* ctx = TransitionCreate();
    TransitionAttach(ctx, &window, &picture, TransitionBackground::FromBitmap(&background), nullptr, 3, 0, 3,
                     effect, 118, step, 40);
    TransitionSetPicture(ctx, &picture, 3, 0);
    // Each delay is recorded instead of waited out, so a run takes no real time.
    ctx->sleep = [&](int ms) { run.sleeps.push_back(ms); };
    ctx->frameObserver = [&](int percent, int drew, const kv::Dib24& work) {
        if (percent == 0)
            run.before = work;
        else
            run.frames.push_back({percent, drew, keepImages ? work : kv::Dib24()});
    };
    TransitionStart(ctx, 0);
    // Copied before TransitionDestroy, while the context that owns workDC still exists.
    run.after = ctx->workDC.Image();
    TransitionDestroy(ctx);
    return run;
}

} // namespace kvtest
