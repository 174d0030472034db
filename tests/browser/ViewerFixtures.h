#pragma once
// Fixtures of the preview pane and full-screen viewer tests: pictures in four
// coloured quadrants, a fixed 1024 x 768 screen, and a picture view that is
// also the main window (it answers the picture requests as the frame and the
// view do together).
#include <QColor>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "browser/qt/FullScreen.h"
#include "browser/qt/PictureSource.h"
#include "core/AppOptions.h"
#include "platform/image/ImageKit.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "browser/qt/PreviewPane.h"

namespace kvtest {

inline const QColor kTopLeft(220, 20, 20);
inline const QColor kTopRight(20, 200, 20);
inline const QColor kBottomLeft(20, 20, 220);
inline const QColor kBottomRight(230, 220, 30);

// A 24-bit picture in four quadrants (top-left red, top-right green,
// bottom-left blue, bottom-right yellow).
inline kv::ImageKit QuadrantPicture(int width, int height)
{
    kv::ImageKit picture;
    picture.Create(width, height, 24);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = picture.Row(y);
        for (int x = 0; x < width; ++x) {
            const QColor& c = y < height / 2 ? (x < width / 2 ? kTopLeft : kTopRight)
                                             : (x < width / 2 ? kBottomLeft : kBottomRight);
            row[3 * x] = uint8_t(c.blue());
            row[3 * x + 1] = uint8_t(c.green());
            row[3 * x + 2] = uint8_t(c.red());
        }
    }
    return picture;
}

// Colours compared with a little slack (resampling blends at the edges).
inline bool Near(QColor a, QColor b, int slack = 12)
{
    return std::abs(a.red() - b.red()) <= slack && std::abs(a.green() - b.green()) <= slack &&
           std::abs(a.blue() - b.blue()) <= slack;
}

// A screen of a fixed size; "full screen" is a frameless window covering it.
class FixedScreen : public kv::ScreenInfo {
public:
    explicit FixedScreen(QSize size) : size_(size) {}
    QRect ScreenRect(const QWidget*) override { return QRect(QPoint(0, 0), size_); }
    void ShowFullScreen(QWidget* viewer, const QRect& screen) override
    {
        viewer->setGeometry(screen);
        viewer->show();
    }

private:
    QSize size_;
};

// Restores the program options a test changes.
class OptionsGuard {
public:
    OptionsGuard() : saved_(theOptions) {}
    ~OptionsGuard() { theOptions = saved_; }

private:
    CAppOptions saved_;
};

// The picture view and the main window in one: records what it receives,
// steps through its pictures on WM_SHOW_* as the Pictures view does (next and
// previous wrap only with lParam 1 and SLIDESHOW/REPEAT on), and reports a
// new selection a moment later, as the frame's posts do.
class FakePictureView : public QWidget,
                        public kv::MessageTarget,
                        public kv::IPictureView,
                        public kv::IPictureSource {
public:
    struct Received {
        kv::UINT message;
        kv::WPARAM wParam;
        kv::LPARAM lParam;
    };

    FakePictureView() { hwnd = kv::RegisterWidget(this, this); }
    ~FakePictureView() override { kv::UnregisterWidget(this); }

    kv::LRESULT WndProc(kv::UINT message, kv::WPARAM wParam, kv::LPARAM lParam) override
    {
        received.push_back({message, wParam, lParam});
        const int count = int(paths.size());
        int next = current;
        switch (message) {
        case kv::WM_SHOW_NEXT_PICTURE:
            next = current + 1 < count ? current + 1 : (lParam == 1 && theOptions.slideRepeat ? 0 : current);
            break;
        case kv::WM_SHOW_PREV_PICTURE:
            next = current > 0 ? current - 1 : (lParam == 1 && theOptions.slideRepeat ? count - 1 : current);
            break;
        case kv::WM_SHOW_RANDOM_PICTURE: next = count ? (current + 1) % count : current; break;
        default: return 0;
        }
        // Selecting the current row again sends no notice.
        if (next != current && next >= 0) {
            current = next;
            QTimer::singleShot(0, this, [this] {
                if (onSelect)
                    onSelect(current);
            });
        }
        return 0;
    }

    int Count(kv::UINT message, kv::LPARAM lParam = -1) const
    {
        int n = 0;
        for (const Received& r : received)
            if (r.message == message && (lParam == -1 || r.lParam == lParam))
                ++n;
        return n;
    }

    // IPictureView
    std::string CurrentPath() const override { return current >= 0 && current < int(paths.size()) ? paths[current] : ""; }
    int CurrentMediaType() const override { return current >= 0 && current < int(media.size()) ? media[current] : 0; }
    std::string StatusText() const override { return {}; }
    void SetListChanged() override {}

    // IPictureSource
    int32_t CurrentPictureId() const override { return current >= 0 ? 100 + current : -1; }
    bool IsSelectedPictureChecked() const override { return checked; }
    int ToggleCheckSelected() override { return Op("check"); }
    int DeleteSelectedPicture() override { return Op("delete"); }
    int CopySelectedPicture() override { return Op("copy"); }
    int MoveSelectedPicture() override { return Op("move"); }
    int RateSelectedPicture(char rating) override { return Op(std::string("rate ") + rating); }

    int Op(std::string what)
    {
        ops.push_back(std::move(what));
        return 1;
    }

    kv::HWND hwnd = nullptr;
    std::vector<std::string> paths;
    std::vector<int> media;
    int current = 0;
    bool checked = false;
    std::vector<Received> received;
    std::vector<std::string> ops;
    std::function<void(int)> onSelect;
};

} // namespace kvtest
