#pragma once
// Icons and texts of the frame's commands: the theme's icons (with the
// style's own as fallback) for the resource ids the program names, and the
// status prompt and tool tip of a command from the string table.
#include <string>

#include <QIcon>
#include <QString>

#include "platform/messages/MessageTypes.h"

namespace kv {

// Text the program shows: UTF-8 when valid, else Windows-1252.
QString FrameText(const std::string& text);
// The fonts of the frame's tabs: the selected tab's and the others' ("Tohoma"
// is no font: the platform falls back).
inline constexpr const char* kFrameTabFonts =
    "QTabBar::tab { font-family: Verdana; font-size: 14px; font-weight: 400; }"
    "QTabBar::tab:selected { font-family: Tohoma; font-size: 16px; font-weight: 700; font-style: italic; }";
// The icon of a resource id (128 the program, 291-300 and 437 the tabs).
QIcon FrameIcon(int resourceId);
// The Profiles tree's images: 0 the first profile (the root), 1 the others.
QIcon ProfileTreeImage(int index);
// The toolbar icon of a command.
QIcon FrameCommandIcon(UINT commandId);
// The status-bar prompt: the string-table text before "\n", else the menu text.
QString CommandPrompt(UINT commandId);
// The tool tip: the string-table text after "\n", else the menu text without
// its "&" marks and key.
QString CommandToolTip(UINT commandId);

} // namespace kv
