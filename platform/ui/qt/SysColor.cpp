/*
 * Maps Windows system colour ids to palette colours. SysColor scans kRoles for the id and reads
 * that entry's group and role from the given palette; the one-argument form uses the application
 * palette.
 */
#include "platform/ui/qt/SysColor.h"

#include <QGuiApplication>

namespace kv {
namespace {

struct RoleOf {
    int id;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// Every entry reads the Active group except COLOR_GRAYTEXT, which takes the Disabled text colour.
// Order is free because the search is linear.
constexpr RoleOf kRoles[] = {
    {COLOR_MENU, QPalette::Active, QPalette::Window},
    {COLOR_WINDOW, QPalette::Active, QPalette::Base},
    {COLOR_MENUTEXT, QPalette::Active, QPalette::WindowText},
    {COLOR_WINDOWTEXT, QPalette::Active, QPalette::Text},
    {COLOR_HIGHLIGHT, QPalette::Active, QPalette::Highlight},
    {COLOR_HIGHLIGHTTEXT, QPalette::Active, QPalette::HighlightedText},
    {COLOR_BTNFACE, QPalette::Active, QPalette::Button},
    {COLOR_BTNSHADOW, QPalette::Active, QPalette::Dark},
    {COLOR_GRAYTEXT, QPalette::Disabled, QPalette::Text},
    {COLOR_BTNTEXT, QPalette::Active, QPalette::ButtonText},
    {COLOR_BTNHIGHLIGHT, QPalette::Active, QPalette::Light},
    {COLOR_3DDKSHADOW, QPalette::Active, QPalette::Shadow},
    {COLOR_3DLIGHT, QPalette::Active, QPalette::Midlight},
    {COLOR_INFOTEXT, QPalette::Active, QPalette::ToolTipText},
    {COLOR_INFOBK, QPalette::Active, QPalette::ToolTipBase},
};

} // namespace

QColor SysColor(int id, const QPalette& palette)
{
    for (const RoleOf& r : kRoles)
        if (r.id == id)
            return palette.color(r.group, r.role);
    // Unknown ids fall back to Active Base, the same colour COLOR_WINDOW gives.
    return palette.color(QPalette::Active, QPalette::Base);
}

QColor SysColor(int id) { return SysColor(id, QGuiApplication::palette()); }

} // namespace kv
