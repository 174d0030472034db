#pragma once
// Draws a window semi-transparent (the Drop Box, alpha 190). Over Qt's window
// opacity, which needs a compositing window manager; without one the window
// simply stays opaque.
class QWidget;

namespace kv {

class CAlphaBlend {
public:
    // Accepted only for an existing top-level window.
    bool SetWindow(QWidget* window);
    // Refused (false) above 255 or below 0; applied at once when blending is on.
    bool SetAlpha(int alpha);
    // Switches blending on with the stored alpha.
    void Enable();
    bool IsEnabled() const { return enabled_; }
    int Alpha() const { return alpha_; }

private:
    void Apply();
    QWidget* window_ = nullptr;
    int alpha_ = 255;
    bool enabled_ = false;
};

} // namespace kv
