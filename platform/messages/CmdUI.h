#pragma once
// The state an update rule gives a command: enabled, checked, radio-checked.
// Menus and toolbars apply it to their items; the command dispatcher asks it
// before it runs a menu or accelerator command.
#include "platform/messages/MessageTypes.h"

namespace kv {

// Codes of CommandTarget::OnCmdMsg.
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;
// Only asks whether a handler exists, without running it.
constexpr int CN_QUERY_HANDLER = -2;

class CmdUI {
public:
    explicit CmdUI(UINT id) : id_(id) {}

    UINT Id() const { return id_; }
    void Enable(bool on = true)
    {
        enabled_ = on;
        enableChanged_ = true;
    }
    // 0 unchecked, 1 checked, 2 indeterminate.
    void SetCheck(int check = 1)
    {
        check_ = check;
        radio_ = false;
        checkChanged_ = true;
    }
    void SetRadio(bool on = true)
    {
        check_ = on ? 1 : 0;
        radio_ = true;
        checkChanged_ = true;
    }

    bool IsEnabled() const { return enabled_; }
    bool EnableChanged() const { return enableChanged_; }
    int Check() const { return check_; }
    bool IsRadio() const { return radio_; }
    bool CheckChanged() const { return checkChanged_; }

private:
    UINT id_;
    bool enabled_ = true;
    bool enableChanged_ = false;
    int check_ = 0;
    bool radio_ = false;
    bool checkChanged_ = false;
};

} // namespace kv
