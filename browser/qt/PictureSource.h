#pragma once
// What the preview pane and the frame ask of the picture view whose
// selection they show (the Pictures or the Search view). The view object
// travels in the messages as its QWidget pointer; the pane finds these
// interfaces with dynamic_cast. Each operation of IPictureSource acts on the
// view's selected picture and returns 1 when it did something, else 0.
#include <cstdint>
#include <string>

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

// The Pictures and Search views, as the frame and the preview pane see them.
class IPictureView {
public:
    virtual ~IPictureView() = default;
    virtual std::string CurrentPath() const = 0;
    virtual int CurrentMediaType() const = 0;
    // The picture views' status text, shown in status part 0.
    virtual std::string StatusText() const = 0;
    // Sets the picture views' shared list-changed flag.
    virtual void SetListChanged() = 0;
};

} // namespace kv
