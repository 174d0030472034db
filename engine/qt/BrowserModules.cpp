/*
 * Builds one import table for each hooked module. Each table maps user32.dll window call names to
 * handlers that act on Qt widgets. Modules() makes and registers the tables on first use and
 * installs the desktop queries. BrowserModuleTable and CallWindowFunction then route a call by
 * name through a module's table, so whatever entry the table holds at that moment answers the
 * call. A WindowCallArgs carries the target widget in window and integers or pointers in arg.
 */
#include "engine/qt/BrowserModules.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QInputDialog>
#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>

#include "platform/hook/WindowCallHook.h"

namespace kv {

namespace {

constexpr char kUser32[] = "user32.dll";
constexpr intptr_t kIdOk = 1;
constexpr intptr_t kIdCancel = 2;

QWidget* WidgetOf(const WindowCallArgs& args)
{
    // The window handle is taken as a QWidget pointer; every handler that uses it tests for null
    // first.
    return static_cast<QWidget*>(args.window);
}

intptr_t DesktopSetCursor(const WindowCallArgs& args)
{
    QWidget* w = WidgetOf(args);
    if (w == nullptr)
        return 0;
    // The call's result is the previous shape, as an integer.
    const auto previous = static_cast<intptr_t>(w->cursor().shape());
    w->setCursor(static_cast<Qt::CursorShape>(args.arg[0]));
    return previous;
}

intptr_t DesktopRaise(const WindowCallArgs& args)
{
    if (QWidget* w = WidgetOf(args)) {
        w->window()->raise();
        w->window()->activateWindow();
        return 1;
    }
    return 0;
}

intptr_t DesktopSetActiveWindow(const WindowCallArgs& args)
{
    // The previous active window is read before any activation; it is returned even when there is
    // no widget.
    const auto previous = reinterpret_cast<intptr_t>(QApplication::activeWindow());
    if (QWidget* w = WidgetOf(args))
        w->window()->activateWindow();
    return previous;
}

intptr_t DesktopFlash(const WindowCallArgs& args)
{
    if (QWidget* w = WidgetOf(args))
        QApplication::alert(w->window());
    // Returns 1 even when there is no widget to alert.
    return 1;
}

// arg: x, y, width, height of the window.
intptr_t DesktopMove(const WindowCallArgs& args)
{
    if (QWidget* w = WidgetOf(args)) {
        QWidget* top = w->window();
        // A width or height of zero or less keeps the current size. For example, arg {10, 20, 0,
        // 0} moves the top window to 10,20 without resizing it.
        top->setGeometry(static_cast<int>(args.arg[0]), static_cast<int>(args.arg[1]),
                         args.arg[2] > 0 ? static_cast<int>(args.arg[2]) : top->width(),
                         args.arg[3] > 0 ? static_cast<int>(args.arg[3]) : top->height());
        return 1;
    }
    return 0;
}

intptr_t DesktopSetFocus(const WindowCallArgs& args)
{
    const auto previous = reinterpret_cast<intptr_t>(QApplication::focusWidget());
    if (QWidget* w = WidgetOf(args))
        w->setFocus();
    return previous;
}

// arg[0]: non-zero to show.
intptr_t DesktopShow(const WindowCallArgs& args)
{
    if (QWidget* w = WidgetOf(args)) {
        const bool wasVisible = w->isVisible();
        w->setVisible(args.arg[0] != 0);
        // The result is whether the widget was visible before, not whether it is now.
        return wasVisible ? 1 : 0;
    }
    return 0;
}

// arg[0]: a PromptCall.
intptr_t DesktopDialogBox(const WindowCallArgs& args)
{
    auto* prompt = reinterpret_cast<PromptCall*>(args.arg[0]);
    // A null prompt answers Cancel without showing a dialog.
    if (prompt == nullptr)
        return kIdCancel;
    QPointer<QWidget> owner = WidgetOf(args);
    bool ok = false;
    // The dialog is modal and runs its own event loop. prompt->text is overwritten only when the
    // user answers OK.
    const QString text = QInputDialog::getText(owner, QString(), prompt->message, QLineEdit::Normal, prompt->text, &ok);
    if (!ok)
        return kIdCancel;
    prompt->text = text;
    return kIdOk;
}

// arg[0]: a QString.
intptr_t DesktopClipboard(const WindowCallArgs& args)
{
    const auto* text = reinterpret_cast<const QString*>(args.arg[0]);
    if (text == nullptr)
        return 0;
    QApplication::clipboard()->setText(*text);
    return 1;
}

intptr_t CurrentCursor()
{
    QCursor* cursor = QApplication::overrideCursor();
    // With no override cursor, the arrow shape is reported.
    return cursor != nullptr ? static_cast<intptr_t>(cursor->shape()) : static_cast<intptr_t>(Qt::ArrowCursor);
}

intptr_t ActiveWindow()
{
    return reinterpret_cast<intptr_t>(QApplication::activeWindow());
}

struct DesktopCall {
    const char* name;
    ImportEntry entry;
};

// What each module imports; both take every call, under its W name and its
// plain name.
constexpr DesktopCall kDesktopCalls[] = {
    {"SetCursor", DesktopSetCursor},       {"SetForegroundWindow", DesktopRaise},
    {"SetActiveWindow", DesktopSetActiveWindow}, {"FlashWindowEx", DesktopFlash},
    {"SetWindowPlacement", DesktopMove},   {"SetFocus", DesktopSetFocus},
    {"AnimateWindow", DesktopShow},        {"BringWindowToTop", DesktopRaise},
    {"MoveWindow", DesktopMove},           {"SetWindowPos", DesktopMove},
    {"ShowWindow", DesktopShow},           {"DialogBoxParam", DesktopDialogBox},
    {"SetClipboardData", DesktopClipboard},
};

std::array<std::unique_ptr<ImportModule>, kHookedModuleCount>& Modules()
{
    // Built on the first call; the module names come from the engine generation read at that
    // moment.
    static std::array<std::unique_ptr<ImportModule>, kHookedModuleCount> modules = [] {
        std::array<std::unique_ptr<ImportModule>, kHookedModuleCount> made;
        const int generation = BrowserEngineGeneration();
        for (size_t i = 0; i < kHookedModuleCount; ++i) {
            made[i] = std::make_unique<ImportModule>(HookedModuleName(generation, i));
            for (const DesktopCall& call : kDesktopCalls) {
                made[i]->AddImport(kUser32, call.name, call.entry);
                // Each call goes in twice, for example SetCursor and SetCursorW, both to the same
                // handler: 13 names make 26 imports per module.
                made[i]->AddImport(kUser32, std::string(call.name) + "W", call.entry);
            }
            // Each module is registered only after all of its imports are in place.
            RegisterModule(made[i].get());
        }
        SetDesktopQueries(CurrentCursor, ActiveWindow);
        return made;
    }();
    return modules;
}

} // namespace

ImportModule& BrowserModuleTable(BrowserModule module)
{
    // The enum's value is the array index, so it must stay below kHookedModuleCount.
    return *Modules()[static_cast<size_t>(module)];
}

void LoadBrowserModules()
{
    // Only forces the tables to be built and registered.
    Modules();
}

intptr_t CallWindowFunction(BrowserModule module, const char* function, const WindowCallArgs& args)
{
    // The call is always looked up under the user32.dll imports, whichever module is named.
    return BrowserModuleTable(module).Call(kUser32, function, args);
}

} // namespace kv
