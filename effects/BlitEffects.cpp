// Entries drawn with a handful of blits per frame: the cut (0), the horizontal
// effects 1-17 and their transposed vertical counterparts 18-34, corners and
// boxes (35-57), rolls (128-135).
#include <algorithm>

#include "effects/BasicEffects.h"

namespace {

// Horizontal effect k (1..17) on the frame; the vertical effects run the same
// code on the transposed frame.
void HorizontalEffect(int k, const TransitionFrame& f)
{
    const int W = f.W;
    const int H = f.H;
    const int X = f.X;
    switch (k) {
    case 1:  // squeeze in from the right
        f.StretchWhole(W - X, 0, X, H);
        break;
    case 2:  // squeeze in from the left
        f.StretchWhole(0, 0, X, H);
        break;
    case 3:  // slide in from the right
        f.Copy(0, 0, W, H, W - X, 0);
        break;
    case 4:  // slide in from the left
        f.Copy(0, 0, W, H, X - W, 0);
        break;
    case 5:  // wipe from the left
        f.CopyInPlace(0, 0, X, H);
        break;
    case 6:  // wipe from the right
        f.CopyInPlace(W - X, 0, X, H);
        break;
    case 7:  // unzoom anchored at the left
        f.Stretch(0, 0, X, H, 0, 0, 2 * W - X, H);
        break;
    case 8:  // unzoom anchored at the right
        f.Stretch(W - X, 0, X, H, X - W, 0, 2 * W - X, H);
        break;
    case 9:  // unzoom about the centre line
        f.Stretch((W - X) / 2, 0, X, H, X - W, 0, 3 * W - 2 * X, H);
        break;
    case 10:  // squeeze out from the centre line
        f.StretchWhole((W - X) / 2, 0, X, H);
        break;
    case 11:  // wipe out from the centre line
        f.CopyInPlace((W - X) / 2, 0, X, H);
        break;
    case 12:  // wipe in from both sides (the +1 is part of the effect)
        f.CopyInPlace(0, 0, X / 2 + 1, H);
        f.CopyInPlace(W - X / 2 - 1, 0, X / 2 + 1, H);
        break;
    case 13:  // both halves squeezed in from the sides
        f.Stretch(0, 0, W / 2 + 1, H, 0, 0, X / 2 + 1, H);
        f.Stretch(W / 2, 0, W - W / 2, H, W - X / 2 - 1, 0, X / 2 + 1, H);
        break;
    case 14:
    case 15: {  // wipe with the strip beyond the edge mirrored onto it
        int e = W / 10;
        if (X < W / 5)
            e = X / 2;
        else if (W < X + W / 5)
            e = (W - X) / 2;
        if (k == 14) {
            f.ClipBlt({X, 0, X + e, H}, {X + e, 0, X + 2 * e, H}, true);
            f.CopyInPlace(0, 0, X, H);
        } else {
            f.ClipBlt({W - X - e, 0, W - X, H}, {W - X - 2 * e, 0, W - X - e, H}, true);
            f.CopyInPlace(W - X, 0, X, H);
        }
        break;
    }
    case 16:
    case 17: {  // wipe with the picture's next columns smeared over the rest
        // A band of 0 (a target too small for the step) counts as 1.
        const int d = W / std::max(f.B, 1);
        if (k == 16) {
            f.CopyInPlace(0, 0, X, H);
            f.Stretch(X, 0, std::min(X + d, W) - X, H, X, 0, W - X, H);
        } else {
            f.CopyInPlace(W - X, 0, X, H);
            const int from = std::max(W - X - d, 0);
            f.Stretch(from, 0, W - X - from, H, 0, 0, W - X, H);
        }
        break;
    }
    default:
        break;
    }
}

void CornerEffect(int index, const TransitionFrame& f)
{
    const int W = f.W;
    const int H = f.H;
    const int X = f.X;
    const int Y = f.Y;
    switch (index) {
    case 35:
        f.StretchWhole(W - X, H - Y, X, Y);
        break;
    case 36:
        f.StretchWhole(W - X, 0, X, Y);
        break;
    case 37:
        f.StretchWhole(0, 0, X, Y);
        break;
    case 38:
        f.StretchWhole(0, H - Y, X, Y);
        break;
    case 39:
        f.Copy(0, 0, W, H, W - X, H - Y);
        break;
    case 40:
        f.Copy(0, 0, W, H, W - X, Y - H);
        break;
    case 41:
        f.Copy(0, 0, W, H, X - W, Y - H);
        break;
    case 42:
        f.Copy(0, 0, W, H, X - W, H - Y);
        break;
    case 43:
        f.CopyInPlace(0, 0, X, Y);
        break;
    case 44:
        f.CopyInPlace(0, H - Y, X, Y);
        break;
    case 45:
        f.CopyInPlace(W - X, H - Y, X, Y);
        break;
    case 46:
        f.CopyInPlace(W - X, 0, X, Y);
        break;
    case 47:
        f.Stretch(0, 0, X, Y, 0, 0, 2 * W - X, 2 * H - Y);
        break;
    case 48:
        f.Stretch(0, H - Y, X, Y, 0, Y - H, 2 * W - X, 2 * H - Y);
        break;
    case 49:
        f.Stretch(W - X, H - Y, X, Y, X - W, Y - H, 2 * W - X, 2 * H - Y);
        break;
    case 50:
        f.Stretch(W - X, 0, X, Y, X - W, 0, 2 * W - X, 2 * H - Y);
        break;
    case 51:
        f.Stretch((W - X) / 2, (H - Y) / 2, X, Y, X - W, Y - H, 3 * W - 2 * X, 3 * H - 2 * Y);
        break;
    case 52:
        f.StretchWhole((W - X) / 2, (H - Y) / 2, X, Y);
        break;
    case 53:
        f.CopyInPlace((W - X) / 2, (H - Y) / 2, X, Y);
        break;
    case 54:
        f.CopyInPlace(0, 0, W, Y / 2);
        f.CopyInPlace(0, H - Y / 2, W, Y / 2);
        f.CopyInPlace(0, 0, X / 2, H);
        f.CopyInPlace(W - X / 2, 0, X / 2, H);
        break;
    case 55: {
        const int bw = X / 2 + 1;
        const int bh = Y / 2 + 1;
        f.CopyInPlace(0, 0, bw, bh);
        f.CopyInPlace(0, H - bh, bw, bh);
        f.CopyInPlace(W - bw, H - bh, bw, bh);
        f.CopyInPlace(W - bw, 0, bw, bh);
        break;
    }
    case 56:  // quarters split at W/2 + 1 and H/2 + 1, each into its corner
        f.Stretch(0, 0, W / 2 + 1, H / 2 + 1, 0, 0, X / 2 + 1, Y / 2 + 1);
        f.Stretch(0, H / 2 + 1, W / 2 + 1, H - H / 2 - 1, 0, H - Y / 2, X / 2 + 1, Y / 2);
        f.Stretch(W / 2 + 1, H / 2 + 1, W - W / 2 - 1, H - H / 2 - 1, W - X / 2, H - Y / 2, X / 2, Y / 2);
        f.Stretch(W / 2 + 1, 0, W - W / 2 - 1, H / 2 + 1, W - X / 2, 0, X / 2, Y / 2 + 1);
        break;
    case 57:  // quarters slide in from their own sides, stretched to the centre lines
        f.Stretch(0, 0, W / 2 + 1, H / 2 + 1, -((W - X) / 2), 0, X / 2 + 1 + (W - X) / 2, H / 2 + 1);
        f.Stretch(W / 2 - 1, 0, W - W / 2 + 1, H / 2 + 1, W / 2 - 1, -((H - Y) / 2), W - W / 2 + 1,
                  Y / 2 + 1 + (H - Y) / 2);
        f.Stretch(W / 2 + 1, H / 2 - 1, W - W / 2 - 1, H - H / 2 + 1, W - X / 2, H / 2 - 1,
                  X / 2 + (W - X) / 2, H - H / 2 + 1);
        f.Stretch(0, H / 2 + 1, W / 2 + 1, H - H / 2 - 1, 0, H - Y / 2, W / 2 + 1, Y / 2 + (H - Y) / 2);
        break;
    default:
        break;
    }
}

void RollEffect(int index, const TransitionFrame& f)
{
    const int W = f.W;
    const int H = f.H;
    const int X = f.X;
    const int Y = f.Y;
    switch (index) {
    case 128:
        f.Copy(0, 0, W - X, H, X, 0);
        f.Copy(W - X, 0, X, H, 0, 0);
        break;
    case 129:
        f.Copy(X, 0, W - X, H, 0, 0);
        f.Copy(0, 0, X, H, W - X, 0);
        break;
    case 130:
        f.StretchWhole(X, 0, W - X, H);
        f.Copy(W - X, 0, X, H, 0, 0);
        break;
    case 131:
        f.StretchWhole(0, 0, W - X, H);
        f.Copy(0, 0, X, H, W - X, 0);
        break;
    case 132:
        f.Copy(0, 0, W, H - Y, 0, Y);
        f.Copy(0, H - Y, W, Y, 0, 0);
        break;
    case 133:
        f.Copy(0, Y, W, H - Y, 0, 0);
        f.Copy(0, 0, W, Y, 0, H - Y);
        break;
    case 134:
        f.StretchWhole(0, Y, W, H - Y);
        f.Copy(0, H - Y, W, Y, 0, 0);
        break;
    case 135:
        f.StretchWhole(0, 0, W, H - Y);
        f.Copy(0, 0, W, Y, 0, H - Y);
        break;
    default:
        break;
    }
}

} // namespace

void TransitionBlitEffect(int index, const TransitionFrame& f)
{
    if (index == 0)
        f.CopyInPlace(0, 0, f.W, f.H);  // the cut
    else if (index <= 17)
        HorizontalEffect(index, f);
    else if (index <= 34)
        HorizontalEffect(index - 17, f.Transposed());
    else if (index <= 57)
        CornerEffect(index, f);
    else
        RollEffect(index, f);
}
