#pragma once
// The Windows system colours as the desktop's palette gives them, so the
// controls follow the theme (light or dark), and COLORREF values (0x00BBGGRR)
// as QColor.
#include <QColor>
#include <QPalette>

#include <cstdint>

namespace kv {

// GetSysColor indexes the controls use.
enum SysColorId : int {
    COLOR_MENU = 4,
    COLOR_WINDOW = 5,
    COLOR_MENUTEXT = 7,
    COLOR_WINDOWTEXT = 8,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,  // COLOR_3DFACE
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
    COLOR_INFOTEXT = 23,
    COLOR_INFOBK = 24,
};

// The palette colour standing for system colour `id` (the application's
// palette when none is given); an unknown id gives the window colour.
QColor SysColor(int id);
QColor SysColor(int id, const QPalette& palette);

using COLORREF = uint32_t;
// "Use the system colour" in the colour messages of the controls.
constexpr COLORREF CLR_DEFAULT = 0xFF000000u;

constexpr COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline QColor FromColorRef(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
inline COLORREF ToColorRef(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

} // namespace kv
