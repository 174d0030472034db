#include "browser/qt/PictureEx.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPainter>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/file/CoreFile.h"
#include "platform/image/GifBlocks.h"
#include "platform/image/ImageKit.h"
#include "platform/image/ImageLimits.h"
#include "platform/image/qt/ImageQt.h"
#include "platform/ui/qt/SysColor.h"

namespace kv {

namespace {

struct Frame {
    QImage image;  // ARGB32, alpha 0 where the frame is transparent
    QRect rect;    // position and size on the logical screen
    int waitMs = 100;
    int disposal = 0;
};

using Frames = std::vector<Frame>;

} // namespace

// Everything the animation thread touches. `lock` guards every member; the
// thread holds it while it renders or disposes, never while it waits or
// calls out.
struct CPictureEx::State {
    std::mutex lock;
    std::condition_variable wake;  // the stop event, and the thread's end
    bool stopRequested = false;
    bool running = false;
    bool finished = true;          // no thread is using this state

    QImage canvas;                 // RGB32, the picture's size
    QColor background;
    std::shared_ptr<const Frames> frames;
    QImage still;
    int index = 0;
    bool pendingDisposal = false;  // frame `index` is drawn and not yet disposed of
    bool rendered = false;         // something was drawn into the canvas
    QImage saved;                  // the area under a frame with disposal 3
    QPointer<QWidget> target;
    FrameObserver observer;
};

namespace {

using State = CPictureEx::State;

void RequestRepaint(const QPointer<QWidget>& target)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || target.isNull())
        return;
    // Runs on the GUI thread, where the pointer may be checked safely.
    QMetaObject::invokeMethod(
        app, [target] { if (target) target->update(); }, Qt::QueuedConnection);
}

// Disposal of `frame` (state locked): 2 fills its rectangle with the
// background, 3 puts back what was under it.
void Dispose(State& s, const Frame& frame)
{
    if (frame.disposal == 2) {
        QPainter p(&s.canvas);
        p.fillRect(frame.rect, s.background);
    } else if (frame.disposal == 3 && !s.saved.isNull()) {
        QPainter p(&s.canvas);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(frame.rect.topLeft(), s.saved);
        s.saved = QImage();
    }
    s.pendingDisposal = false;
}

void Animate(std::shared_ptr<State> state)
{
    State& s = *state;
    std::unique_lock<std::mutex> lock(s.lock);
    s.running = true;
    const std::shared_ptr<const Frames> frames = s.frames;
    if (frames && !frames->empty()) {
        if (s.index < 0 || s.index >= static_cast<int>(frames->size()))
            s.index = 0;
        if (s.pendingDisposal)
            Dispose(s, (*frames)[static_cast<size_t>(s.index)]);
        // Each frame is due one delay after the one before, so the time
        // spent drawing and waking does not add up over the loop; after a
        // stall the pace starts afresh instead of rushing frames.
        auto due = std::chrono::steady_clock::now();
        while (!s.stopRequested) {
            const int index = s.index;
            const Frame& frame = (*frames)[static_cast<size_t>(index)];
            if (frame.disposal == 3)
                s.saved = s.canvas.copy(frame.rect);
            {
                QPainter p(&s.canvas);
                p.drawImage(frame.rect.topLeft(), frame.image);
            }
            s.pendingDisposal = true;
            s.rendered = true;
            const QPointer<QWidget> target = s.target;
            const CPictureEx::FrameObserver observer = s.observer;
            lock.unlock();
            RequestRepaint(target);
            if (observer)
                observer(index, frame.waitMs);
            lock.lock();
            if (s.stopRequested)
                break;
            const auto now = std::chrono::steady_clock::now();
            if (now - due > std::chrono::milliseconds(100))
                due = now;
            due += std::chrono::milliseconds(frame.waitMs);
            s.wake.wait_until(lock, due, [&] { return s.stopRequested; });
            if (s.stopRequested)
                break;
            Dispose(s, frame);
            if (++s.index >= static_cast<int>(frames->size())) {
                s.index = 0;
                s.canvas.fill(s.background);
            }
        }
    }
    s.running = false;
    s.finished = true;
    s.wake.notify_all();
}

// Total decoded frame bytes an animation may hold, as for one picture.
constexpr uint64_t kMaxFrameBytes = kMaxImageBytes;

} // namespace

CPictureEx::CPictureEx() : state_(std::make_shared<State>()) {}

CPictureEx::~CPictureEx() { UnLoad(); }

bool CPictureEx::Load(const std::string& path)
{
    UnLoad();
    std::string data;
    if (!ReadWholeFile(path, kMaxImageBytes, data))
        return false;
    return LoadGif(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

bool CPictureEx::LoadGif(const uint8_t* data, size_t size)
{
    UnLoad();
    if (data == nullptr || size == 0)
        return false;
    if (!IsGifData(data, size))
        return LoadStill(data, size);
    isGif_ = true;
    GifLayout layout;
    if (!WalkGifBlocks(data, size, layout) || layout.frames.empty()) {
        UnLoad();
        return false;
    }
    if (layout.frames.size() == 1) {
        // One image: a still picture, when the codec kit reads it as a GIF.
        return LoadStill(data, size, ImageFormatGif);
    }
    if (!ImageSizeAllowed(static_cast<uint64_t>(layout.screen.width), static_cast<uint64_t>(layout.screen.height), 4)) {
        UnLoad();
        return false;
    }
    auto frames = std::make_shared<Frames>();
    uint64_t total = 0;
    for (const GifFrameBlock& block : layout.frames) {
        const std::string gif = MakeFrameGif(data, size, layout, block);
        GifFrameRaster raster;
        if (gif.empty() || !DecodeGifFrame(reinterpret_cast<const uint8_t*>(gif.data()), gif.size(), raster))
            continue;  // a frame that does not decode is left out
        total += static_cast<uint64_t>(raster.width) * static_cast<uint64_t>(raster.height) * 4;
        if (total > kMaxFrameBytes)
            break;
        Frame frame;
        frame.image = QImage(raster.width, raster.height, QImage::Format_ARGB32);
        for (int y = 0; y < raster.height; ++y)
            std::memcpy(frame.image.scanLine(y), raster.argb.data() + static_cast<size_t>(y) * raster.width,
                        static_cast<size_t>(raster.width) * 4);
        frame.rect = QRect(raster.left, raster.top, raster.width, raster.height);
        frame.waitMs = GifFrameWaitMs(block);
        frame.disposal = block.disposal;
        frames->push_back(std::move(frame));
    }
    if (frames->empty() || !PrepareCanvas(layout.screen.width, layout.screen.height)) {
        UnLoad();
        return false;
    }
    std::lock_guard<std::mutex> lock(state_->lock);
    state_->frames = std::move(frames);
    return true;
}

bool CPictureEx::LoadStill(const uint8_t* data, size_t size, int format)
{
    ImageKit image;
    if (!image.LoadMemory(data, size, format) || (format != ImageFormatUnknown && image.GetType() != format)) {
        UnLoad();
        return false;
    }
    QImage still = ToQImage(image);
    if (still.isNull() || !PrepareCanvas(still.width(), still.height())) {
        UnLoad();
        return false;
    }
    std::lock_guard<std::mutex> lock(state_->lock);
    state_->still = std::move(still);
    return true;
}

bool CPictureEx::PrepareCanvas(int width, int height)
{
    if (!ImageSizeAllowed(static_cast<uint64_t>(width), static_cast<uint64_t>(height), 4))
        return false;
    QImage canvas(width, height, QImage::Format_RGB32);
    if (canvas.isNull())
        return false;
    canvas.fill(SysColor(COLOR_MENU));
    width_ = width;
    height_ = height;
    background_ = SysColor(COLOR_BTNFACE);
    std::lock_guard<std::mutex> lock(state_->lock);
    state_->canvas = std::move(canvas);
    state_->background = background_;
    loaded_ = true;
    return true;
}

bool CPictureEx::Draw()
{
    if (!loaded_)
        return false;
    if (IsAnimation()) {
        if (thread_.joinable())
            return true;  // already playing
        {
            std::lock_guard<std::mutex> lock(state_->lock);
            state_->stopRequested = false;
            state_->finished = false;
        }
        thread_ = std::thread(Animate, state_);
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(state_->lock);
        if (state_->still.isNull())
            return false;
        QPainter p(&state_->canvas);
        p.drawImage(0, 0, state_->still);
        state_->rendered = true;
    }
    if (target_)
        target_->update();
    return true;
}

bool CPictureEx::Stop()
{
    if (!thread_.joinable())
        return true;
    std::unique_lock<std::mutex> lock(state_->lock);
    state_->stopRequested = true;
    state_->wake.notify_all();
    const bool ended = state_->wake.wait_for(lock, stopWait_, [this] { return state_->finished; });
    if (ended) {
        state_->stopRequested = false;
        lock.unlock();
        thread_.join();
        return true;
    }
    // The thread keeps its state (it holds a reference) and ends at its next
    // look at the stop flag; this object goes on with a copy of its own.
    auto fresh = std::make_shared<State>();
    fresh->canvas = state_->canvas.copy();
    fresh->background = state_->background;
    fresh->frames = state_->frames;
    fresh->still = state_->still;
    fresh->index = state_->index;
    fresh->pendingDisposal = state_->pendingDisposal;
    fresh->rendered = state_->rendered;
    fresh->saved = state_->saved.copy();
    fresh->target = state_->target;
    fresh->observer = state_->observer;
    lock.unlock();
    thread_.detach();
    state_ = std::move(fresh);
    return false;
}

void CPictureEx::UnLoad()
{
    Stop();
    auto fresh = std::make_shared<State>();
    fresh->target = target_;
    fresh->observer = observer_;
    state_ = std::move(fresh);
    width_ = 0;
    height_ = 0;
    background_ = Qt::white;
    isGif_ = false;
    loaded_ = false;
}

void CPictureEx::SetTarget(QWidget* target)
{
    target_ = target;
    std::lock_guard<std::mutex> lock(state_->lock);
    state_->target = target_;
}

QWidget* CPictureEx::GetTarget() const { return target_.data(); }

void CPictureEx::SetFrameObserver(FrameObserver observer)
{
    observer_ = std::move(observer);
    std::lock_guard<std::mutex> lock(state_->lock);
    state_->observer = observer_;
}

bool CPictureEx::IsAnimation() const
{
    std::lock_guard<std::mutex> lock(state_->lock);
    return state_->frames && state_->frames->size() > 1;
}

bool CPictureEx::IsPlaying() const
{
    std::lock_guard<std::mutex> lock(state_->lock);
    return state_->running;
}

int CPictureEx::GetFrameCount() const
{
    std::lock_guard<std::mutex> lock(state_->lock);
    if (state_->frames)
        return static_cast<int>(state_->frames->size());
    return state_->still.isNull() ? 0 : 1;
}

int CPictureEx::GetCurrentFrame() const
{
    std::lock_guard<std::mutex> lock(state_->lock);
    return state_->index;
}

QImage CPictureEx::CopyCanvas() const
{
    std::lock_guard<std::mutex> lock(state_->lock);
    // A shallow copy: the thread's next drawing detaches the canvas (under
    // this lock), so the copy never changes under the caller.
    return state_->canvas;
}

QImage CPictureEx::ShownPicture() const
{
    std::lock_guard<std::mutex> lock(state_->lock);
    if (state_->canvas.isNull())
        return QImage();
    if (state_->rendered)
        return state_->canvas.copy();
    QImage out(state_->canvas.size(), QImage::Format_RGB32);
    out.fill(state_->background);
    QPainter p(&out);
    if (!state_->still.isNull())
        p.drawImage(0, 0, state_->still);
    else if (state_->frames && !state_->frames->empty())
        p.drawImage(state_->frames->front().rect.topLeft(), state_->frames->front().image);
    return out;
}

bool CPictureEx::GetShownPicture(ImageKit& out) const
{
    const QImage shown = ShownPicture();
    if (shown.isNull())
        return out.Fail("no picture");
    return FromQImage(shown.convertToFormat(QImage::Format_RGB888), out);
}

} // namespace kv
