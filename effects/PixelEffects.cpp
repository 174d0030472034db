/*
 * Draws entries 118 to 122 for one frame. 118 mixes the source into the work image by the frame's
 * percent, and 119 to 122 rotate the source about a point at one corner. Any other index does
 * nothing.
 */
#include "effects/BasicEffects.h"

void TransitionPixelEffect(int index, const TransitionFrame& f)
{
    const int p = f.percent;
    switch (index) {
    case 118:
        TransitionFadeMix(f.work, f.source, p);
        break;
    // The picture swings into place about a corner from a quarter turn.
    case 119:
        TransitionRotateDib(f.work, f.source, -1, -1, TRANSITION_PI * (100 - p) / 200);
        break;
    case 120:
        // The sign is flipped from 119: p = 50 gives an angle of -PI/4, and p = 100 gives 0.
        TransitionRotateDib(f.work, f.source, -1, f.H, TRANSITION_PI * (p - 100) / 200);
        break;
    case 121:
        TransitionRotateDib(f.work, f.source, f.W, -1, TRANSITION_PI * (p - 100) / 200);
        break;
    case 122:
        TransitionRotateDib(f.work, f.source, f.W, f.H, TRANSITION_PI * (100 - p) / 200);
        break;
    default:
        break;
    }
}
