#pragma once
// The basic types of the window-message layer and the standard message numbers
// the program uses literally.
//
// Parameters are pointer-sized: handlers receive object pointers in wParam and
// lParam (a view, a thumbnail, a picture record), so they must round-trip any
// pointer unchanged.
#include <cstdint>

namespace kv {

// A window handle: a non-zero opaque value, never reused within one run. It is
// never dereferenced; the tag type keeps it apart from plain integers.
struct WindowHandleTag;
using HWND = WindowHandleTag*;

using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;

// One queued message as a pump hands it out.
struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// Standard message numbers.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;
constexpr UINT PBM_SETPOS = WM_USER + 2;

// PeekMessage options.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// Dialog results and the ids of the standard buttons.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The shortest timer period; shorter requests are raised to it.
constexpr UINT USER_TIMER_MINIMUM = 10;

constexpr WPARAM MAKEWPARAM(unsigned low, unsigned high)
{
    return static_cast<WPARAM>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
constexpr unsigned LOWORD(uintptr_t v) { return static_cast<unsigned>(v & 0xFFFFu); }
constexpr unsigned HIWORD(uintptr_t v) { return static_cast<unsigned>((v >> 16) & 0xFFFFu); }

// Handles and pointers carried in message parameters.
inline LPARAM HandleToParam(HWND h) { return reinterpret_cast<LPARAM>(h); }
inline HWND ParamToHandle(LPARAM l) { return reinterpret_cast<HWND>(l); }
template <typename T> LPARAM PtrToLParam(T* p) { return reinterpret_cast<LPARAM>(p); }
template <typename T> WPARAM PtrToWParam(T* p) { return reinterpret_cast<WPARAM>(p); }
template <typename T> T* LParamToPtr(LPARAM l) { return reinterpret_cast<T*>(l); }
template <typename T> T* WParamToPtr(WPARAM w) { return reinterpret_cast<T*>(w); }

} // namespace kv
