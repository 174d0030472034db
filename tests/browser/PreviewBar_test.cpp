// The preview pane: fitting without enlarging (and again on resize), the
// 3-pixel inset, the double click, the current-picture commands to the source
// view, open and edit through the launcher, the wallpaper through a recording
// backend, and the slide show driven through the pane.
#include <gtest/gtest.h>

#include <QDir>
#include <QDockWidget>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>

#include "browser/qt/FullScreen.h"
#include "browser/qt/PreviewBar.h"
#include "core/ThumbBmp.h"
#include "platform/image/ImageKit.h"
#include "platform/shellops/Wallpaper.h"
#include "platform/shellops/qt/DesktopShell.h"
#include "platform/ui/qt/SysColor.h"
#include "res/CommandIds.h"
#include "tests/browser/ScriptedUi.h"
#include "tests/browser/ViewerFixtures.h"
#include "tests/shell/QtTestApp.h"
#include "tests/support/TestGifs.h"

namespace kv {
namespace {

using kvtest::Near;

// These are the media numbers passed to ShowPicture for BMP, GIF and PNG files.
constexpr int kMediaBmp = 3;
constexpr int kMediaGif = 4;
constexpr int kMediaPng = 9;

// The fixture puts the pane in a dock on a main window. A fake view acts as the source of
// pictures, recording backends stand in for the shell launcher and the wallpaper, and the
// full-screen viewer gets a fixed screen.
class PreviewBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // theOptions is shared global state. fitPage 0 and no slide delay, effect or type give
        // fixed sizes and immediate steps; slideRepeat is changed by the test that needs a slide
        // show to stop.
        theOptions.fitPage = 0;
        theOptions.slideDelay = 0;
        theOptions.slideEffect = 0;
        theOptions.slideType = 0;
        theOptions.slideRepeat = 1;
        // The recording backends are installed before the pane exists, so every launcher and
        // wallpaper call the pane makes lands in launcher_->calls or wallpaper_->calls.
        launcher_ = std::make_shared<RecordingShellLauncher>();
        wallpaper_ = std::make_shared<RecordingWallpaperBackend>();
        SetShellLauncher(launcher_);
        SetWallpaperBackend(wallpaper_);

        frame_ = std::make_unique<QMainWindow>();
        dock_ = new QDockWidget("Preview Window", frame_.get());
        // The pane gets the fake view's handle when it is built. The dock owns the pane and the
        // frame owns the dock, so resetting frame_ destroys all three.
        pane_ = new CPreviewBar(dock_, view_.hwnd);
        dock_->setWidget(pane_);
        frame_->addDockWidget(Qt::LeftDockWidgetArea, dock_);
        // The screen is fixed at 1024x768, so full-screen positions such as the centre (512, 384)
        // do not depend on the machine.
        pane_->Viewer()->SetScreenInfo(std::make_unique<kvtest::FixedScreen>(QSize(1024, 768)));
        pane_->SetWallpaperFolder(Folder() + "/");
        frame_->resize(900, 700);
        frame_->show();
        // A 406 by 406 pane leaves a 400 by 400 picture area after the 3-pixel inset on each side.
        ResizePane(406, 406);
    }

    void TearDown() override
    {
        // The frame is destroyed first, while the recording backends are still installed; the
        // globals are then reset so later tests see no recorders.
        frame_.reset();
        SetShellLauncher(nullptr);
        SetWallpaperBackend(nullptr);
    }

    std::string Folder() const { return dir_.path().toStdString(); }

    // A quadrant picture saved in the format; its path.
    std::string Save(const char* name, int w, int h, int format = ImageFormatBmp)
    {
        const std::string path = Folder() + "/" + name;
        EXPECT_TRUE(kvtest::QuadrantPicture(w, h).Save(path, format));
        return path;
    }

    // The pane's picture area becomes w - 6 by h - 6.
    void ResizePane(int w, int h)
    {
        // Floating the dock lets setFixedSize give the pane an exact size, and processEvents lets
        // the resize reach the pane before the next check.
        dock_->setFloating(true);
        pane_->setFixedSize(w, h);
        QApplication::processEvents();
    }

    QImage Grab() { return pane_->grab().toImage(); }

    // Members are built in declaration order, so this comma expression starts the test application
    // before the directory, the view and the widgets below it.
    bool app_ = (kvtest::TestApp(), true);  // before any widget
    kvtest::OptionsGuard options_;
    kvtest::ScriptedUi ui_;
    QTemporaryDir dir_;
    std::shared_ptr<RecordingShellLauncher> launcher_;
    std::shared_ptr<RecordingWallpaperBackend> wallpaper_;
    kvtest::FakePictureView view_;
    std::unique_ptr<QMainWindow> frame_;
    QDockWidget* dock_ = nullptr;
    CPreviewBar* pane_ = nullptr;
};

TEST_F(PreviewBarTest, FitsWithoutEnlargingAndAgainOnResize)
{
    const std::string large = Save("large.bmp", 1600, 1200);
    pane_->ShowPicture(large, kMediaBmp, nullptr, &view_);
    ASSERT_TRUE(pane_->StaticShown());
    EXPECT_EQ(pane_->FullPicture().GetWidth(), 1600);
    // 1600x1200 shrinks by 400 / 1600 = 0.25 to 400x300, and is centred at y = 3 + (400 − 300) / 2
    // = 53. FullPicture keeps the decoded size.
    EXPECT_EQ(QSize(pane_->DisplayPicture().GetWidth(), pane_->DisplayPicture().GetHeight()), QSize(400, 300));
    // Centred in the area (3, 3, 400, 400).
    EXPECT_EQ(pane_->DisplayRect(), QRect(3, 53, 400, 300));
    const QImage g = Grab();
    // The points (4, 54) and (401, 351) lie one pixel inside the picture's corners, which span x
    // 3–402 and y 53–352.
    EXPECT_TRUE(Near(QColor(g.pixel(4, 54)), kvtest::kTopLeft));
    EXPECT_TRUE(Near(QColor(g.pixel(401, 351)), kvtest::kBottomRight));
    // The inset and the rest of the area show COLOR_BTNSHADOW.
    const QRgb shadow = SysColor(COLOR_BTNSHADOW, pane_->palette()).rgb();
    EXPECT_EQ(g.pixel(1, 100), shadow);
    EXPECT_EQ(g.pixel(200, 20), shadow);

    // An 800 by 800 area gives a scale of 0.5, so the picture is 800x600 at y = 3 + (800 − 600) /
    // 2 = 103.
    ResizePane(806, 806);
    EXPECT_EQ(pane_->DisplayRect(), QRect(3, 103, 800, 600));

    const std::string small = Save("small.bmp", 200, 100);
    // 200x100 stays at scale 1 and is centred at x = 3 + 300 and y = 3 + 350.
    pane_->ShowPicture(small, kMediaBmp, nullptr, &view_);
    EXPECT_EQ(pane_->DisplayRect(), QRect(303, 353, 200, 100));  // never enlarged

    // A pane smaller than its inset: the negative ratio becomes 10.
    ResizePane(4, 4);
    // 200 / 10 = 20 and 100 / 10 = 10.
    EXPECT_EQ(QSize(pane_->DisplayPicture().GetWidth(), pane_->DisplayPicture().GetHeight()), QSize(20, 10));
}

TEST_F(PreviewBarTest, SelectionThroughItsOwnMessageAndEmptyPath)
{
    view_.paths = {Save("a.png", 300, 200, ImageFormatPng)};
    view_.media = {kMediaPng};
    view_.current = 0;
    // The message carries the view pointer in wParam and returns 1; the pane then reads the view's
    // current path and media itself.
    EXPECT_EQ(SendMessage(WidgetHandle(pane_), WM_PICTURE_SELECTED, PtrToWParam(static_cast<QWidget*>(&view_)), 0), 1);
    EXPECT_EQ(pane_->Path(), view_.paths[0]);
    EXPECT_TRUE(pane_->PictureLoaded());
    EXPECT_EQ(pane_->CurrentPictureId(), 100);
    // checked is changed on the view after the selection and is still reported, so the pane asks
    // the view each time instead of keeping its own copy.
    view_.checked = true;
    EXPECT_TRUE(pane_->CurrentPictureChecked());

    // An empty path clears the current picture, and the area shows only the COLOR_BTNSHADOW
    // background.
    pane_->ShowPicture(std::string(), 0, nullptr, &view_);
    EXPECT_FALSE(pane_->HasCurrentPicture());
    EXPECT_FALSE(pane_->PictureLoaded());
    EXPECT_EQ(Grab().pixel(200, 200), SysColor(COLOR_BTNSHADOW, pane_->palette()).rgb());
}

TEST_F(PreviewBarTest, MissingFileAfterTheThumbnailShowsTheBackground)
{
    CThumbBmp thumb;
    thumb.m_image = kvtest::QuadrantPicture(100, 75);
    thumb.m_nWidth = 1600;
    thumb.m_nHeight = 1200;
    // A thumbnail with a source size of 1600x1200 is supplied, but the file is missing. No static
    // picture is kept, and the thumbnail is not left on screen.
    pane_->ShowPicture(Folder() + "/missing.jpg", 5, &thumb, &view_);
    EXPECT_FALSE(pane_->StaticShown());
    EXPECT_FALSE(pane_->Viewer()->HasStaticPicture());
    EXPECT_EQ(Grab().pixel(200, 200), SysColor(COLOR_BTNSHADOW, pane_->palette()).rgb());
}

TEST_F(PreviewBarTest, DoubleClickInsideOpensTheViewerOnTheBorderFloats)
{
    pane_->ShowPicture(Save("a.bmp", 300, 200), kMediaBmp, nullptr, &view_);
    dock_->setFloating(false);
    QApplication::processEvents();
    const QSize size = pane_->size();
    // x = 1 lies in the 3-pixel inset, so a double click there floats the docked pane instead of
    // opening the viewer.
    QTest::mouseDClick(pane_, Qt::LeftButton, {}, QPoint(1, size.height() / 2));
    EXPECT_TRUE(dock_->isFloating());
    EXPECT_FALSE(pane_->Viewer()->IsFullScreenMode());

    QTest::mouseDClick(pane_, Qt::LeftButton, {}, QPoint(size.width() / 2, size.height() / 2));
    ASSERT_TRUE(pane_->Viewer()->IsFullScreenMode());
    // The 1024x768 screen holds 300x200 whole, so the viewer shows it at its own size.
    EXPECT_EQ(pane_->Viewer()->ShownSize(), QSize(300, 200));
    // The frame's command goes to the viewer's window.
    SendMessage(pane_->FullScreenWindow(), WM_FULLSCREEN_COMMAND, 0, 0);
    EXPECT_FALSE(pane_->Viewer()->IsFullScreenMode());
}

TEST_F(PreviewBarTest, CurrentPictureCommandsGoToTheSourceView)
{
    const HWND pane = WidgetHandle(pane_);
    // Without a source view nothing happens.
    SendMessage(pane, WM_COMMAND, ID_PICTURE_DELETE, 0);
    EXPECT_TRUE(view_.ops.empty());

    pane_->ShowPicture(Save("a.bmp", 30, 20), kMediaBmp, nullptr, &view_);
    const struct {
        UINT id;
        const char* op;
    } cases[] = {
        {ID_PICTURE_CHECK, "check"}, {ID_PICTURE_DELETE, "delete"}, {ID_PICTURE_COPY_TO, "copy"},
        {ID_PICTURE_MOVE_TO, "move"}, {ID_RATING_1, "rate 1"},       {ID_RATING_3, "rate 3"},
        {ID_RATING_5, "rate 5"},      {ID_RATING_CLEAR, "rate 0"},
    };
    // Each command must produce exactly one operation on the view; ratings pass as their numbers,
    // and clearing passes 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        view_.ops.clear();
        SendMessage(pane, WM_COMMAND, c.id, 0);
        ASSERT_EQ(view_.ops.size(), 1u);
        EXPECT_EQ(view_.ops[0], c.op);
    }
    // Properties reaches the view as WM_COMMAND with ID_THUMB_PROPERTIES, but it is posted, so
    // nothing arrives until the event loop runs.
    view_.received.clear();
    SendMessage(pane, WM_COMMAND, ID_PICTURE_PROPERTIES, 0);
    EXPECT_TRUE(view_.received.empty());  // posted
    QApplication::processEvents();
    ASSERT_EQ(view_.received.size(), 1u);
    EXPECT_EQ(view_.received[0].message, WM_COMMAND);
    EXPECT_EQ(view_.received[0].wParam, ID_THUMB_PROPERTIES);
}

TEST_F(PreviewBarTest, OpenAndEditGoThroughTheLauncherWithThePathWhole)
{
    // The name holds quotes, $HOME and a semicolon. The launcher must receive it byte for byte, so
    // nothing on the way may quote, expand or split it.
    const std::string path = Save("my \"holiday\" $HOME; pic.bmp", 30, 20);
    pane_->ShowPicture(path, kMediaBmp, nullptr, &view_);
    SendMessage(WidgetHandle(pane_), WM_COMMAND, ID_PICTURE_SHELL_OPEN, 0);
    SendMessage(WidgetHandle(pane_), WM_COMMAND, ID_PICTURE_SHELL_EDIT, 0);
    ASSERT_EQ(launcher_->calls.size(), 2u);
    EXPECT_EQ(launcher_->calls[0].path, path);
    EXPECT_EQ(launcher_->calls[0].verb, ShellVerb::Open);
    EXPECT_EQ(launcher_->calls[1].path, path);
    EXPECT_EQ(launcher_->calls[1].verb, ShellVerb::Edit);
}

TEST_F(PreviewBarTest, WallpaperWritesTheBitmapAndTellsTheBackend)
{
    // The wallpaper bitmap is expected under this fixed name, in the folder given to
    // SetWallpaperFolder.
    const std::string bitmap = Folder() + "/KVP Wallpaper.bmp";
    // Without a picture only the clear does something.
    pane_->SetWallpaper(0);
    EXPECT_TRUE(wallpaper_->calls.empty());
    // Style 2 clears the wallpaper and needs no picture; the backend gets an empty path and
    // WallpaperStyle::Clear.
    pane_->SetWallpaper(2);
    ASSERT_EQ(wallpaper_->calls.size(), 1u);
    EXPECT_EQ(wallpaper_->calls[0].path, "");
    EXPECT_EQ(wallpaper_->calls[0].style, WallpaperStyle::Clear);

    pane_->ShowPicture(Save("a.png", 640, 480, ImageFormatPng), kMediaPng, nullptr, &view_);
    pane_->SetWallpaper(0);
    // Style 0 gives Centered and style 1 gives Tiled. Both write the same bitmap, saved as BMP at
    // the picture's full 640x480, and no message is shown.
    pane_->SetWallpaper(1);
    ASSERT_EQ(wallpaper_->calls.size(), 3u);
    EXPECT_EQ(wallpaper_->calls[1].path, bitmap);
    EXPECT_EQ(wallpaper_->calls[1].style, WallpaperStyle::Centered);
    EXPECT_EQ(wallpaper_->calls[2].style, WallpaperStyle::Tiled);
    ImageKit saved;
    ASSERT_TRUE(saved.Load(bitmap, ImageFormatBmp));
    EXPECT_EQ(saved.GetType(), ImageFormatBmp);
    EXPECT_EQ(saved.GetWidth(), 640);
    EXPECT_EQ(saved.GetHeight(), 480);
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(PreviewBarTest, LargeJpegIsShownShrunkButItsWallpaperIsWholeAndTurned)
{
    // Wider than any window shows: decoded at half size for the windows.
    const std::string path = Save("wide.jpg", 4400, 1000, ImageFormatJpg);
    pane_->ShowPicture(path, 5, nullptr, &view_);
    ASSERT_TRUE(pane_->StaticShown());
    // The 4400 pixels are decoded at half, 2200, while SourceWidth keeps the file's own width.
    EXPECT_EQ(pane_->FullPicture().GetWidth(), 2200);
    EXPECT_EQ(pane_->FullPicture().SourceWidth(), 4400);

    pane_->OpenFullScreen();
    CFullScreen* viewer = pane_->Viewer();
    // Turning the picture in the viewer turns the pane's full picture too: its height becomes the
    // former width of 2200.
    viewer->OnFullScreenCommand(4);  // rotate left
    EXPECT_EQ(pane_->FullPicture().GetHeight(), 2200);
    // Command 0 leaves the viewer.
    viewer->OnFullScreenCommand(0);

    pane_->SetWallpaper(0);
    ASSERT_EQ(wallpaper_->calls.size(), 1u);
    ImageKit saved;
    ASSERT_TRUE(saved.Load(wallpaper_->calls[0].path, ImageFormatBmp));
    // The wallpaper is made from the file at full size and keeps the turn, so 4400x1000 becomes
    // 1000 wide and 4400 high.
    EXPECT_EQ(saved.GetWidth(), 1000);
    EXPECT_EQ(saved.GetHeight(), 4400);
    // Turned left: the top-right quadrant is now at the top left.
    const Rgb c = saved.GetPixelColor(100, 100);
    EXPECT_TRUE(Near(QColor(c.r, c.g, c.b), kvtest::kTopRight));
}

TEST_F(PreviewBarTest, WallpaperThatCannotBeSavedIsReportedAndNotSet)
{
    pane_->ShowPicture(Save("a.png", 64, 48, ImageFormatPng), kMediaPng, nullptr, &view_);
    // The folder is a file: the bitmap cannot be written.
    const std::string notFolder = Folder() + "/file";
    // A plain file takes the folder's name, so writing the bitmap under notFolder + "/" fails.
    std::ofstream(notFolder) << "x";
    pane_->SetWallpaperFolder(notFolder + "/");
    pane_->SetWallpaper(0);
    EXPECT_TRUE(wallpaper_->calls.empty());
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0], "Can't create wallpaper bitmap file.");

    // A folder longer than 226 bytes: nothing at all.
    ui_.messages.clear();
    // "/" + 226 letters + "/" is 228 characters long. With this folder, SetWallpaper returns
    // without a message and without calling the backend.
    pane_->SetWallpaperFolder("/" + std::string(226, 'x') + "/");
    pane_->SetWallpaper(1);
    EXPECT_TRUE(wallpaper_->calls.empty());
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(PreviewBarTest, WallpaperOfAGifIsTheGifNotThePreviousPicture)
{
    pane_->ShowPicture(Save("before.png", 640, 480, ImageFormatPng), kMediaPng, nullptr, &view_);
    // A palette picture saved as GIF.
    ImageKit gif;
    // An 8-bit picture with two palette entries and every pixel set to index 0, so its wallpaper
    // must be (10, 200, 30) throughout.
    gif.Create(40, 30, 8);
    gif.SetPaletteSize(2);
    gif.SetPaletteColor(0, Rgb{10, 200, 30});
    gif.SetPaletteColor(1, Rgb{0, 0, 0});
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            gif.SetPixelIndex(x, y, 0);
    const std::string gifPath = Folder() + "/one.gif";
    ASSERT_TRUE(gif.Save(gifPath, ImageFormatGif));

    pane_->ShowPicture(gifPath, kMediaGif, nullptr, &view_);
    // A GIF is shown as an animation, not as the static picture, and the wallpaper must still come
    // from it rather than from the 640x480 PNG shown before.
    EXPECT_TRUE(pane_->AnimationShown());
    pane_->SetWallpaper(0);
    ASSERT_EQ(wallpaper_->calls.size(), 1u);
    ImageKit saved;
    ASSERT_TRUE(saved.Load(wallpaper_->calls[0].path, ImageFormatBmp));
    EXPECT_EQ(saved.GetWidth(), 40);
    EXPECT_EQ(saved.GetHeight(), 30);
    EXPECT_EQ(saved.GetPixelColor(20, 15), (Rgb{10, 200, 30}));
}

TEST_F(PreviewBarTest, AnimationPlaysInThePaneThenInTheViewerAndBack)
{
    // Red for 10 s, then green: the red frame stays while the test runs.
    const std::string gif = kvtest::MakeTestGif(
        80, 60, {0x000000, 0xFF0000, 0x00FF00},
        {kvtest::GifFrame(0, 0, 80, 60, 1, 1000), kvtest::GifFrame(0, 0, 80, 60, 2, 1000)});
    const std::string path = Folder() + "/anim.gif";
    std::ofstream(path, std::ios::binary) << gif;
    // A still picture is shown first, so the animation has to replace it in the pane.
    pane_->ShowPicture(Save("before.png", 640, 480, ImageFormatPng), kMediaPng, nullptr, &view_);
    pane_->ShowPicture(path, kMediaGif, nullptr, &view_);
    ASSERT_TRUE(pane_->AnimationShown());
    EXPECT_FALSE(pane_->StaticShown());
    QTest::qWait(50);
    // The frame centred in the area (3, 3, 400, 400).
    EXPECT_TRUE(Near(QColor(Grab().pixel(203, 203)), QColor(255, 0, 0)));

    QTest::mouseDClick(pane_, Qt::LeftButton, {}, QPoint(200, 200));
    CFullScreen* viewer = pane_->Viewer();
    ASSERT_TRUE(viewer->IsFullScreenMode());
    QTest::qWait(50);
    const QImage shown = viewer->grab().toImage();
    // On the 1024x768 screen the 80x60 frame covers x 472–551 around 512. x = 512 − 45 = 467 lies
    // outside it and shows the background.
    EXPECT_TRUE(Near(QColor(shown.pixel(512, 384)), QColor(255, 0, 0)));
    EXPECT_TRUE(Near(QColor(shown.pixel(512 - 45, 384)), SysColor(COLOR_BTNSHADOW, viewer->palette())));
    // Flip has no still picture to turn: nothing breaks, the frame stays.
    EXPECT_EQ(viewer->OnFullScreenCommand(2), 0);
    // Escape leaves the viewer, and the pane shows the same red frame again.
    QTest::keyClick(viewer, Qt::Key_Escape);
    EXPECT_FALSE(viewer->IsFullScreenMode());
    QTest::qWait(50);
    EXPECT_TRUE(Near(QColor(Grab().pixel(203, 203)), QColor(255, 0, 0)));

    // The wallpaper is the frame shown, at the picture's size.
    pane_->SetWallpaper(1);
    ASSERT_EQ(wallpaper_->calls.size(), 1u);
    EXPECT_EQ(wallpaper_->calls[0].style, WallpaperStyle::Tiled);
    ImageKit saved;
    ASSERT_TRUE(saved.Load(wallpaper_->calls[0].path, ImageFormatBmp));
    EXPECT_EQ(saved.GetWidth(), 80);
    // The wallpaper is the red frame currently shown, at the GIF's own width of 80.
    EXPECT_EQ(saved.GetPixelColor(40, 30), (Rgb{255, 0, 0}));
}

TEST_F(PreviewBarTest, SlideShowStepsThroughTheViewAndRestsAtTheEnd)
{
    // slideRepeat 0 makes the show stop at the last picture instead of starting over.
    theOptions.slideRepeat = 0;
    for (int i = 0; i < 3; ++i) {
        // Widths of 200, 300 and 400, each 150 high, tell which picture the viewer showed last.
        view_.paths.push_back(Save(("s" + std::to_string(i) + ".bmp").c_str(), 200 + 100 * i, 150));
        view_.media.push_back(kMediaBmp);
    }
    view_.current = 0;
    std::vector<int> seen;
    // onSelect stands in for the user interface: the view records the index and notifies the pane,
    // as a real selection would, so the viewer gets each next picture through the pane.
    view_.onSelect = [&](int i) {
        seen.push_back(i);
        SendMessage(WidgetHandle(pane_), WM_PICTURE_SELECTED, PtrToWParam(static_cast<QWidget*>(&view_)), 0);
    };
    // The viewer sends its next-picture requests to the view's handle, and Count checks them
    // afterwards.
    pane_->Viewer()->SetMainWindow(view_.hwnd);
    pane_->ShowPicture(view_.paths[0], kMediaBmp, nullptr, &view_);
    // Command 1 starts the slide show; sent again at the end, it leaves full-screen mode.
    SendMessage(pane_->FullScreenWindow(), WM_FULLSCREEN_COMMAND, 1, 0);
    ASSERT_TRUE(pane_->Viewer()->IsSlideShow());
    QElapsedTimer t;
    t.start();
    // The loop waits up to 3 s for two steps, then 50 ms more so that an unwanted third step would
    // show.
    while (seen.size() < 2 && t.elapsed() < 3000)
        QTest::qWait(5);
    QTest::qWait(50);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(pane_->Viewer()->ShownSize(), QSize(400, 150));
    // Three requests reach the view for two selections. The show then rests on the 400x150 picture
    // with its timer stopped.
    EXPECT_EQ(view_.Count(WM_SHOW_NEXT_PICTURE, 1), 3);
    EXPECT_FALSE(pane_->Viewer()->SlideTimerActive());
    SendMessage(pane_->FullScreenWindow(), WM_FULLSCREEN_COMMAND, 1, 0);
    EXPECT_FALSE(pane_->Viewer()->IsFullScreenMode());
}

TEST_F(PreviewBarTest, SlideShowShowsAnAnimationForItsDelayThenGoesOn)
{
    const std::string gif = kvtest::MakeTestGif(
        40, 30, {0x000000, 0xFF0000, 0x00FF00},
        {kvtest::GifFrame(0, 0, 40, 30, 1, 1000), kvtest::GifFrame(0, 0, 40, 30, 2, 1000)});
    const std::string gifPath = Folder() + "/anim.gif";
    std::ofstream(gifPath, std::ios::binary) << gif;
    view_.paths = {Save("s0.bmp", 200, 150), gifPath, Save("s2.bmp", 300, 150)};
    view_.media = {kMediaBmp, kMediaGif, kMediaBmp};
    view_.current = 0;
    std::vector<int> seen;
    view_.onSelect = [&](int i) {
        seen.push_back(i);
        SendMessage(WidgetHandle(pane_), WM_PICTURE_SELECTED, PtrToWParam(static_cast<QWidget*>(&view_)), 0);
    };
    // A delay of 1 keeps the animation on screen long enough to be checked before the show moves
    // on.
    theOptions.slideDelay = 1;
    pane_->Viewer()->SetMainWindow(view_.hwnd);
    pane_->ShowPicture(view_.paths[0], kMediaBmp, nullptr, &view_);
    SendMessage(pane_->FullScreenWindow(), WM_FULLSCREEN_COMMAND, 1, 0);
    QElapsedTimer t;
    t.start();
    while (seen.size() < 1 && t.elapsed() < 3000)
        QTest::qWait(5);
    QTest::qWait(100);
    // The animation's frame is shown centred on the screen for the delay.
    EXPECT_TRUE(pane_->Viewer()->SlideTimerActive());
    EXPECT_TRUE(Near(QColor(pane_->Viewer()->grab().toImage().pixel(512, 384)), QColor(255, 0, 0)));
    while (seen.size() < 2 && t.elapsed() < 4000)
        QTest::qWait(5);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(pane_->Viewer()->ShownSize(), QSize(300, 150));
    // Command 0 ends the slide show.
    SendMessage(pane_->FullScreenWindow(), WM_FULLSCREEN_COMMAND, 0, 0);
    EXPECT_FALSE(pane_->Viewer()->IsSlideShow());
}

} // namespace
} // namespace kv
