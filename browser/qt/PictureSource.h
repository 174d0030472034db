#pragma once
// What the preview pane asks of the picture view whose selection it shows
// (the Pictures or the Search view). The view object travels in the messages
// as its QWidget pointer; the pane finds this interface with dynamic_cast.
// Each operation acts on the view's selected picture and returns 1 when it
// did something, else 0.
#include <cstdint>

namespace kv {

class IPictureSource {
public:
    virtual ~IPictureSource() = default;
    // The view's current picture id, or -1.
    virtual int32_t CurrentPictureId() const = 0;
    // True when the list has a selected, enabled row whose check state is 1.
    virtual bool IsSelectedPictureChecked() const = 0;
    // The list toggles the check of its selected row (the Space key's action).
    virtual int ToggleCheckSelected() = 0;
    // The caller has asked the user already.
    virtual int DeleteSelectedPicture() = 0;
    virtual int CopySelectedPicture() = 0;
    virtual int MoveSelectedPicture() = 0;
    // Rating character '0' (none) to '5'.
    virtual int RateSelectedPicture(char rating) = 0;
};

} // namespace kv
