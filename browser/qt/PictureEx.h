#pragma once
// The animated picture: plays a GIF animation into an off-screen canvas on a
// thread of its own, with the GIF's delays and disposal methods, and asks the
// window it serves to repaint after each frame; that window's paint code
// copies the canvas. Other files, and GIFs with one image, are one still
// picture.
//
// Threads. The canvas, the frames, the frame index and the stop event live
// in one shared state; the animation thread owns a reference to it, so a
// thread that outlives Stop's wait (or the object) never touches freed
// memory. Every access to the canvas, on either thread, holds the state's
// mutex; the paint side takes a copy under it (CopyCanvas). The thread only
// blocks in the wait that the stop event ends. The repaint request reaches
// the target widget through a queued call on the GUI thread.
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/image/ImageFormat.h"

namespace kv {

class ImageKit;

class CPictureEx {
public:
    CPictureEx();
    virtual ~CPictureEx();
    CPictureEx(const CPictureEx&) = delete;
    CPictureEx& operator=(const CPictureEx&) = delete;

    // Reads the whole file and loads it (LoadGif). True when a picture is
    // ready; false, with everything released, when the file cannot be read or
    // loaded.
    bool Load(const std::string& path);
    // Unloads, then: a GIF ("GIF87a"/"GIF89a") with several graphic blocks
    // becomes an animation of the frames that decode; one with a single block
    // becomes a still picture when the codec kit decodes it; other data are
    // loaded as a still picture by the codec kit. The canvas takes the
    // picture's size (the GIF's logical screen), filled with COLOR_MENU.
    bool LoadGif(const uint8_t* data, size_t size);

    // Shows the picture: an animation starts (or goes on with) its thread; a
    // still picture is rendered once into the canvas. The target is asked to
    // repaint. False when nothing is loaded.
    bool Draw();
    // Stops the animation thread and keeps the frame index, so the next Draw
    // first finishes the frame's disposal, then shows the same frame again.
    // Waits at most 5000 ms; a thread still running then is left to end on
    // its own, holding what it uses. True when no thread is left running.
    bool Stop();
    // Stops, then releases the frames and the canvas and resets everything
    // (background white, size 0, frame index 0).
    void UnLoad();

    // The window asked to repaint after each frame (the preview pane or the
    // full-screen viewer); null for none.
    void SetTarget(QWidget* target);
    QWidget* GetTarget() const;

    bool IsLoaded() const { return loaded_; }
    bool IsGif() const { return isGif_; }
    // True for a GIF with more than one frame (played by a thread).
    bool IsAnimation() const;
    // True while the animation thread runs.
    bool IsPlaying() const;
    int GetFrameCount() const;
    int GetCurrentFrame() const;

    // The picture's size in pixels (0 x 0 when unloaded).
    QSize GetSize() const { return QSize(width_, height_); }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    QColor GetBackground() const { return background_; }

    // A copy of the canvas, taken under its lock (null when unloaded): what
    // the windows paint.
    QImage CopyCanvas() const;
    // The picture as shown, as a whole image of the picture's size: the
    // canvas once a frame has been rendered, else the first frame (or the
    // still picture) over the background. For the wallpaper of a GIF.
    QImage ShownPicture() const;
    bool GetShownPicture(ImageKit& out) const;

    // Called on the animation thread after each frame is rendered, with the
    // frame index and the wait that follows in milliseconds. For tests and
    // benchmarks; set before Draw.
    using FrameObserver = std::function<void(int frame, int waitMs)>;
    void SetFrameObserver(FrameObserver observer);

    // The longest Stop waits for the thread (5000 ms); tests shorten it.
    static constexpr std::chrono::milliseconds kStopWait{5000};
    void SetStopWait(std::chrono::milliseconds wait) { stopWait_ = wait; }

    struct State;  // shared with the animation thread (PictureEx.cpp)

private:
    // Any format the codec kit reads, or only `format` when one is given.
    bool LoadStill(const uint8_t* data, size_t size, int format = ImageFormatUnknown);
    bool PrepareCanvas(int width, int height);

    std::shared_ptr<State> state_;
    std::thread thread_;
    QPointer<QWidget> target_;
    FrameObserver observer_;
    std::chrono::milliseconds stopWait_ = kStopWait;
    int width_ = 0;
    int height_ = 0;
    QColor background_ = Qt::white;
    bool isGif_ = false;
    bool loaded_ = false;
};

} // namespace kv
