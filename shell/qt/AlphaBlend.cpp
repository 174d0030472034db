/*
 * Keeps a top-level window, an alpha from 0 to 255 and an on flag, and sets the window's opacity
 * from them once blending is on.
 */
#include "shell/qt/AlphaBlend.h"

#include <QWidget>

namespace kv {

bool CAlphaBlend::SetWindow(QWidget* window)
{
    if (!window || !window->isWindow())
        return false;
    window_ = window;
    return true;
}

bool CAlphaBlend::SetAlpha(int alpha)
{
    if (alpha < 0 || alpha > 255)
        return false;
    alpha_ = alpha;
    if (enabled_)
        Apply();
    return true;
}

void CAlphaBlend::Enable()
{
    enabled_ = true;
    Apply();
}

void CAlphaBlend::Apply()
{
    // Alpha 190 gives an opacity of 190/255, about 0.75.
    if (window_)
        window_->setWindowOpacity(alpha_ / 255.0);
}

} // namespace kv
