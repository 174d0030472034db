/*
 * Tests the picture properties dialog against a picture database built in a temporary folder. Each
 * test stores pictures through the fixture's Add, which writes the file and adds a record, then
 * builds a CKestProperty on that database, sets m_nPictureId and calls OnInitDialog before it
 * finds child widgets by their numeric object names. JPEGs get an EXIF block assembled byte by
 * byte by ExifApp1 and JpegWithExif. ExifRows lays out the rich text of the EXIF box to check that
 * it is a two-column table with aligned values. SetUp and TearDown set and reset the global
 * read-only flag shared by the tests, and the last test checks ExifSummary without the dialog.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <cstdlib>
#include <ctime>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "browser/PictureProperties.h"
#include "browser/qt/KestProperty.h"
#include "core/AppOptions.h"
#include "core/ExifReader.h"
#include "core/ImageTypes.h"
#include "core/PictureDatabase.h"
#include "core/ProjectReadOnly.h"
#include "platform/image/ImageFormat.h"
#include "tests/shell/QtTestApp.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"

namespace kv {
namespace {

// --- a JPEG with an EXIF block, made here -----------------------------------

// One directory entry, little-endian ("II"); values longer than four bytes go
// to the data area after the directories.
struct Tag {
    uint16_t tag;
    uint16_t format;  // 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL
    // Number of values of the given format, not bytes: Ascii counts the text plus its terminating
    // NUL.
    uint32_t count;
    // Already-encoded little-endian bytes; a size above four sends them to the data area,
    // otherwise they sit inline in the entry.
    std::string value;
};

// Low byte first, and only the low 16 bits are kept: 42 becomes the bytes 2A 00.
std::string Le16(unsigned v) { return {char(v & 0xFF), char(v >> 8)}; }
// Two halves, low half first: 0x00010002 becomes 02 00 01 00.
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
Tag Ascii(uint16_t tag, const std::string& text) { return {tag, 2, uint32_t(text.size() + 1), text + '\0'}; }
Tag Short(uint16_t tag, unsigned v) { return {tag, 3, 1, Le16(v)}; }
// Two LONGs make eight bytes, so every rational goes to the data area.
Tag Ratio(uint16_t tag, uint32_t num, uint32_t den) { return {tag, 5, 1, Le32(num) + Le32(den)}; }

// "Exif\0\0" and a TIFF structure: the main directory, linking the EXIF
// directory (tag 0x8769), which holds `exif`.
std::string ExifApp1(std::vector<Tag> main, const std::vector<Tag>& exif)
{
    // The link entry goes last in the main directory with an empty value; the directory lambda
    // recognises its tag and writes the EXIF directory's offset instead.
    main.push_back({0x8769, 4, 1, std::string()});  // offset filled below
    // The TIFF header ("II", 42, offset) is eight bytes, so the main directory follows it
    // directly; all offsets count from the "II".
    const uint32_t mainAt = 8;
    // A directory is a 2-byte count, 12 bytes per entry and a 4-byte next offset: for CameraExif's
    // 5 main tags plus the link, 8 + 2 + 72 + 4 = 86.
    const uint32_t exifAt = mainAt + 2 + 12 * uint32_t(main.size()) + 4;
    // For CameraExif's 6 EXIF tags the data area starts at 86 + 2 + 72 + 4 = 164.
    uint32_t dataAt = exifAt + 2 + 12 * uint32_t(exif.size()) + 4;
    std::string data;
    // Long values are appended to `data` in call order, so the main directory must be built before
    // the EXIF one to match the layout order of the bytes.
    auto directory = [&](const std::vector<Tag>& tags) {
        std::string out = Le16(unsigned(tags.size()));
        for (const Tag& t : tags) {
            out += Le16(t.tag) + Le16(t.format) + Le32(t.count);
            if (t.tag == 0x8769) {
                out += Le32(exifAt);
            } else if (t.value.size() <= 4) {
                // Short values are left-aligned and zero-padded to fill the four-byte value field.
                out += t.value + std::string(4 - t.value.size(), '\0');
            } else {
                // The offset points past the long values already queued, so consecutive long
                // values follow each other without gaps.
                out += Le32(dataAt + uint32_t(data.size()));
                data += t.value;
            }
        }
        // A next-directory offset of zero ends the chain.
        return out + Le32(0);
    };
    std::string tiff = "II" + Le16(42) + Le32(mainAt);
    tiff += directory(main);
    tiff += directory(exif);
    // The prefix holds two NULs, so its length must be given; a plain C string would stop at the
    // first NUL.
    return std::string("Exif\0\0", 6) + tiff + data;
}

// A real JPEG of the codec kit with the APP1 section put after its start.
std::string JpegWithExif(const std::string& app1)
{
    const std::string jpeg = kvtest::EncodePicture(kvtest::MakeColorPicture(120, 80), ImageFormatJpg);
    // An empty block yields the plain JPEG with no APP1 section.
    if (app1.empty())
        return jpeg;
    // A segment length counts its own two bytes but not the marker and is stored big-endian: 100
    // bytes of block give 102, stored as 00 66.
    const size_t len = app1.size() + 2;
    // Inserted right after the two-byte start marker, ahead of every segment the codec wrote.
    return jpeg.substr(0, 2) + std::string{char(0xFF), char(0xE1), char(len >> 8), char(len & 0xFF)} + app1 +
           jpeg.substr(2);
}

std::string CameraExif()
{
    // The make and model hold markup so the tests can check that it is shown as text and never
    // rendered.
    return ExifApp1({Ascii(0x010F, "<b>Evil</b> Cam"), Ascii(0x0110, "Model <i>X</i>"), Short(0x0112, 6),
                     Ratio(0x011A, 180, 1), Short(0x0128, 2)},
                    {Ratio(0x829A, 1, 250), Ratio(0x829D, 28, 10), Short(0x8827, 100),
                     Ascii(0x9003, "2024:05:01 12:30:00"), Short(0x9209, 1), Ratio(0x920A, 8, 1)});
}

// The rows of the EXIF box's table as laid out: label and value texts; the
// values must start at one x, whatever the width of their labels.
std::vector<std::pair<std::string, std::string>> ExifRows(const QString& html)
{
    QTextDocument doc;
    doc.setHtml(html);
    // A fixed width lays the document out, so that blockBoundingRect gives real positions.
    doc.setTextWidth(2000);
    QTextTable* table = nullptr;
    // The first child frame that casts to a table is used; the assignment in the condition keeps
    // it.
    for (QTextFrame* frame : doc.rootFrame()->childFrames())
        if ((table = qobject_cast<QTextTable*>(frame)))
            break;
    std::vector<std::pair<std::string, std::string>> rows;
    // Without a two-column table it records a failure and returns no rows, so the caller's
    // comparison fails as well.
    if (!table || table->columns() != 2) {
        ADD_FAILURE() << "no table of two columns in " << html.toStdString();
        return rows;
    }
    // Distinct left edges of the value cells; exactly one entry means every value starts at the
    // same x.
    std::set<qreal> valueLefts;
    // Right edge of the widest label, estimated as the block's left plus the advance of its text
    // in the default font.
    qreal labelsRight = 0;
    for (int r = 0; r < table->rows(); ++r) {
        auto text = [&](int c) {
            QTextCursor cursor = table->cellAt(r, c).firstCursorPosition();
            // The selection runs from the cell's first to its last position, taking its whole
            // text.
            cursor.setPosition(table->cellAt(r, c).lastPosition(), QTextCursor::KeepAnchor);
            // Labels that must not wrap hold no-break spaces.
            return cursor.selectedText().replace(QChar::Nbsp, u' ').toStdString();
        };
        rows.emplace_back(text(0), text(1));
        const QTextBlock label = table->cellAt(r, 0).firstCursorPosition().block();
        const QTextBlock value = table->cellAt(r, 1).firstCursorPosition().block();
        labelsRight = std::max(labelsRight, doc.documentLayout()->blockBoundingRect(label).left() +
                                                QFontMetricsF(doc.defaultFont()).horizontalAdvance(
                                                    QString::fromStdString(rows.back().first)));
        valueLefts.insert(doc.documentLayout()->blockBoundingRect(value).left());
    }
    EXPECT_EQ(valueLefts.size(), 1u) << "the values do not line up";
    EXPECT_GT(*valueLefts.begin(), labelsRight) << "a value overlaps its label";
    return rows;
}

// --- the fixture: a project database with pictures made in the test ---------

class KestPropertyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With UTC the stored fileTime formats as the wall-clock text the tests expect.
        setenv("TZ", "UTC", 1);
        tzset();
        // The project starts writable; the read-only test sets the flag itself and TearDown resets
        // it.
        theProjectReadOnly = false;
        theOptions.saveThumb = 1;
        // Create reports success with 1; every test needs the database file.
        ASSERT_EQ(db.Create(dir.file("KestInfo.dat")), 1);
        // The trailing slash lets names be appended directly when files are written.
        folder = dir.path().string() + "/";
    }
    void TearDown() override
    {
        theProjectReadOnly = false;
        // Clears the shared search list so that no state leaks into the next test.
        theSearchPictureList.Clear();
    }

    // Stores a picture whose file holds `bytes`; its picture id.
    int32_t Add(const std::string& name, const std::string& bytes, int media, char rating = ' ',
                const char* notes = "")
    {
        // Empty bytes write no file, which gives a record whose file is missing.
        if (!bytes.empty()) {
            EXPECT_TRUE(kvtest::WriteFileBytes(folder + name, bytes));
        }
        NewPicture p;
        // The task id 3 must match the one the tests pass to SetState, SetNotes and
        // UpdateThumbnail.
        p.taskId = 3;
        p.localName = name;
        p.localFolder = folder;
        p.sourceName = "src-" + name;
        p.referrer = "http://example.com/<b>gallery</b>";
        p.notes = notes;
        p.fileTime = 1714566600;  // 2024-05-01 12:30 UTC
        p.fileSize = 1048576;
        p.width = 120;
        p.height = 80;
        p.resolution = 72;
        p.colorDepth = 24;
        p.mediaType = static_cast<uint8_t>(media);
        p.rating = rating;
        // The name makes the unique string distinct for each picture in one database.
        p.SetUniqueString("UQ" + name + "xxxxxxxxxxxxxxxxxx");
        auto stored = db.AddPicture(p, nullptr);
        EXPECT_TRUE(stored.has_value());
        if (!stored)
            return -1;
        // A blank rating is never written, so a new picture keeps its blank rating.
        if (rating != ' ') {
            EXPECT_EQ(db.SetRating(p.taskId, stored->pictureId, rating), 1);
        }
        return stored->pictureId;
    }
    // Assumes the id is stored; it dereferences the lookup without a check.
    PictureRecord Stored(int32_t id) { return *db.GetPictureList().FindPicture(id); }

    template <class T>
    T* Child(CKestProperty& dlg, const char* id)
    {
        // A missing widget is reported with its name, and null is still returned.
        T* w = dlg.findChild<T*>(QString::fromLatin1(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }

    // Declared first, so the application exists before any member or test creates widgets.
    QApplication& app = kvtest::TestApp();
    kvtest::TempDir dir{"kv-props"};
    std::string folder;
    CPictureDatabase db;
};

TEST_F(KestPropertyTest, ShowsThePictureAndItsExifAsPlainText)
{
    const int32_t id = Add("a.jpg", JpegWithExif(CameraExif()), MEDIA_JPG, '4', "beach");
    CKestProperty dlg(nullptr, &db);
    dlg.m_nPictureId = id;
    dlg.OnInitDialog();

    EXPECT_EQ(dlg.objectName(), "357");
    EXPECT_EQ(dlg.windowTitle(), "Picture Properties - src-a.jpg");
    EXPECT_EQ(Child<QLineEdit>(dlg, "1118")->text(), "http://example.com/<b>gallery</b>");
    EXPECT_FALSE(Child<QLineEdit>(dlg, "1118")->isEnabled());
    EXPECT_EQ(Child<QLineEdit>(dlg, "1119")->text(), "beach");
    EXPECT_EQ(Child<QLineEdit>(dlg, "1120")->text(), "a.jpg");
    EXPECT_EQ(Child<QLabel>(dlg, "1121")->text(), "JPG");
    EXPECT_EQ(Child<QLabel>(dlg, "1128")->text(), "1,025KB");
    // The fileTime from Add, read in UTC thanks to SetUp.
    EXPECT_EQ(Child<QLabel>(dlg, "1122")->text(), "2024-05-01 12:30");
    // Width, height, colour depth and resolution all come from Add.
    EXPECT_EQ(Child<QLabel>(dlg, "1124")->text(), "120x80/24-bit color/72DPI");
    // The rating '4' given to Add selects index 4.
    EXPECT_EQ(Child<QComboBox>(dlg, "1010")->currentIndex(), 4);
    const QPixmap shown = Child<QLabel>(dlg, "1129")->pixmap();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.size(), QSize(120, 80));  // fits the 165 x 195 box as it is

    auto* exif = Child<QPushButton>(dlg, "1184");
    EXPECT_EQ(exif->text(), "EXIF Tags");
    ASSERT_TRUE(exif->isEnabled());
    // The markup from CameraExif is kept literally in the summary text.
    EXPECT_NE(dlg.m_strExif.find("Camera Make:\t\t<b>Evil</b> Cam\n"), std::string::npos) << dlg.m_strExif;
    // From Ratio(0x829A, 1, 250): 1/250 = 0.004.
    EXPECT_NE(dlg.m_strExif.find("Exposure time:\t\t 0.004 s (1/250)\n"), std::string::npos);
    EXPECT_NE(dlg.m_strExif.find("Date/Time:\t\t2024:05:01 12:30:00\n"), std::string::npos);
    // The orientation value 6 in CameraExif is expected to be named Rotate 90.
    EXPECT_NE(dlg.m_strExif.find("Orientation:\t\tRotate 90\n"), std::string::npos);
    EXPECT_NE(dlg.m_strExif.find("Flash:\t\t\tYes\n"), std::string::npos);

    QString text, title;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The hook receives the built box when the button is clicked, so the test reads its text,
    // title, format and icon.
    dlg.m_runExifBox = [&](QMessageBox& box) {
        text = box.text();
        title = box.windowTitle();
        format = box.textFormat();
        icon = box.icon();
    };
    QTest::mouseClick(exif, Qt::LeftButton);
    EXPECT_EQ(title, "EXIF");
    EXPECT_EQ(format, Qt::RichText);
    EXPECT_EQ(icon, QMessageBox::Question);
    // Every line of the summary is a row of labels and values, the picture's
    // texts shown as they are (no markup taken from them).
    const std::vector<std::pair<std::string, std::string>> rows = ExifRows(text);
    std::vector<std::pair<std::string, std::string>> expected;
    // Each summary line is split at its first tab and both parts trimmed, so runs of tabs and the
    // leading space of " 0.004 s" vanish.
    for (const QString& line : QString::fromStdString(dlg.m_strExif).split('\n', Qt::SkipEmptyParts)) {
        const qsizetype tab = line.indexOf('\t');
        expected.emplace_back(line.left(tab).trimmed().toStdString(), line.mid(tab).trimmed().toStdString());
    }
    EXPECT_EQ(rows, expected);
    ASSERT_FALSE(rows.empty());
    // The first row keeps the tags as visible text, so the make was escaped rather than rendered
    // bold.
    EXPECT_EQ(rows.front(), std::make_pair(std::string("Camera Make:"), std::string("<b>Evil</b> Cam")));
    // These labels show record data, so they must not interpret markup.
    for (const char* id : {"1121", "1122", "1123", "1124", "1128"})
        EXPECT_EQ(Child<QLabel>(dlg, id)->textFormat(), Qt::PlainText) << id;
}

TEST_F(KestPropertyTest, NoExifForPngPlainJpegOrMissingFile)
{
    struct Case {
        const char* name;
        std::string bytes;
        int media;
    } cases[] = {
        {"p.png", kvtest::EncodePicture(kvtest::MakeColorPicture(30, 20), ImageFormatPng), MEDIA_PNG},
        {"plain.jpg", JpegWithExif(""), MEDIA_JPG},
        {"gone.jpg", "", MEDIA_JPG},
        // EXIF bytes in a PNG record are never read.
        {"exif.png", JpegWithExif(CameraExif()), MEDIA_PNG},
    };
    // Every case gets its own dialog, while the pictures pile up in one database.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKestProperty dlg(nullptr, &db);
        dlg.m_nPictureId = Add(c.name, c.bytes, c.media);
        dlg.OnInitDialog();
        EXPECT_TRUE(dlg.m_strExif.empty());
        EXPECT_EQ(Child<QPushButton>(dlg, "1184")->text(), "No EXIF Data");
        EXPECT_FALSE(Child<QPushButton>(dlg, "1184")->isEnabled());
        // The pixmap is null exactly when no file was written, so a PNG record holding JPEG bytes
        // still shows a picture.
        EXPECT_EQ(Child<QLabel>(dlg, "1129")->pixmap().isNull(), c.bytes.empty());
    }
}

TEST_F(KestPropertyTest, SavesNotesAndRatingWithoutRevertingOtherChanges)
{
    const int32_t id = Add("a.jpg", JpegWithExif(""), MEDIA_JPG, ' ', "old");
    CKestProperty dlg(nullptr, &db);
    dlg.m_nPictureId = id;
    dlg.OnInitDialog();
    // Add skipped SetRating for ' ', so the combo starts on index 0.
    EXPECT_EQ(Child<QComboBox>(dlg, "1010")->currentIndex(), 0);  // never rated: "No Rating"

    // While the dialog is open the picture is checked and gets a thumbnail.
    ASSERT_EQ(db.SetState(3, id, PICSTATE_CHECKED), 1);
    CThumbBmp thumb;
    thumb.m_image = kvtest::MakeColorPicture(40, 30);
    ASSERT_EQ(db.UpdateThumbnail(3, id, thumb), 1);
    const int32_t thumbOffset = Stored(id).thumbOffset;
    // An offset above kNoOffset shows that a thumbnail was stored.
    ASSERT_GT(thumbOffset, PictureRecord::kNoOffset);

    // Sixty characters go in and only the first 40 are expected back.
    const std::string sixty(60, 'n');
    Child<QLineEdit>(dlg, "1119")->setText(QString::fromStdString(sixty));
    Child<QComboBox>(dlg, "1010")->setCurrentIndex(3);
    // The button named "1" accepts the dialog.
    QTest::mouseClick(Child<QPushButton>(dlg, "1"), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    const PictureRecord r = Stored(id);
    EXPECT_EQ(std::string(r.notes.view()), sixty.substr(0, 40));
    EXPECT_EQ(r.rating, '3');
    // OK wrote only notes and rating; the state and thumbnail set while the dialog was open
    // survive.
    EXPECT_EQ(r.state, PICSTATE_CHECKED);
    EXPECT_EQ(r.thumbOffset, thumbOffset);

    // The file holds the same.
    db.Close();
    CPictureDatabase again;
    ASSERT_EQ(again.Open(dir.file("KestInfo.dat")), 1);
    const PictureRecord f = *again.GetPictureList().FindPicture(id);
    EXPECT_EQ(std::string(f.notes.view()), sixty.substr(0, 40));
    EXPECT_EQ(f.rating, '3');
    EXPECT_EQ(f.state, PICSTATE_CHECKED);
    EXPECT_EQ(f.thumbOffset, thumbOffset);
}

TEST_F(KestPropertyTest, WritesOnlyWhatChanged)
{
    const int32_t id = Add("a.jpg", JpegWithExif(""), MEDIA_JPG, ' ', "mine");
    {
        // OK without changes writes nothing: the new picture's blank rating stays.
        CKestProperty dlg(nullptr, &db);
        dlg.m_nPictureId = id;
        dlg.OnInitDialog();
        // Calls OnOK directly, without clicking.
        dlg.OnOK();
        EXPECT_EQ(Stored(id).rating, ' ');
    }
    {
        // Windows-1252 notes of an older project are not rewritten by an OK
        // without changes.
        ASSERT_EQ(db.SetNotes(3, id, "caf\xE9"), 1);
        CKestProperty dlg(nullptr, &db);
        dlg.m_nPictureId = id;
        dlg.OnInitDialog();
        // The stored single byte appears in its UTF-8 form; since the text is left untouched, OK
        // keeps the original byte.
        EXPECT_EQ(Child<QLineEdit>(dlg, "1119")->text(), QString::fromUtf8("caf\xC3\xA9"));
        dlg.OnOK();
        EXPECT_EQ(std::string(Stored(id).notes.view()), "caf\xE9");
    }
    {
        // Only the rating changed: notes stored meanwhile stay.
        CKestProperty dlg(nullptr, &db);
        dlg.m_nPictureId = id;
        dlg.OnInitDialog();
        // Notes change after the dialog read them; since only the rating was edited, they are not
        // overwritten.
        ASSERT_EQ(db.SetNotes(3, id, "changed elsewhere"), 1);
        Child<QComboBox>(dlg, "1010")->setCurrentIndex(5);
        dlg.OnOK();
        EXPECT_EQ(Stored(id).rating, '5');
        EXPECT_EQ(std::string(Stored(id).notes.view()), "changed elsewhere");
    }
    {
        // "No Rating" stores '0'.
        CKestProperty dlg(nullptr, &db);
        dlg.m_nPictureId = id;
        dlg.OnInitDialog();
        Child<QComboBox>(dlg, "1010")->setCurrentIndex(0);
        // The button named "2" cancels and writes nothing; OnOK on the same dialog afterwards
        // still stores index 0 as '0'.
        QTest::mouseClick(Child<QPushButton>(dlg, "2"), Qt::LeftButton);  // Cancel first
        EXPECT_EQ(Stored(id).rating, '5');
        dlg.OnOK();
        EXPECT_EQ(Stored(id).rating, '0');
    }
}

TEST_F(KestPropertyTest, ReadOnlyProjectAndUnknownPictureChangeNothing)
{
    const int32_t id = Add("a.jpg", JpegWithExif(""), MEDIA_JPG, '2', "keep");
    theProjectReadOnly = true;
    {
        CKestProperty dlg(nullptr, &db);
        dlg.m_nPictureId = id;
        dlg.OnInitDialog();
        EXPECT_TRUE(Child<QLineEdit>(dlg, "1119")->isReadOnly());
        EXPECT_FALSE(Child<QComboBox>(dlg, "1010")->isEnabled());
        Child<QComboBox>(dlg, "1010")->setCurrentIndex(5);
        // Under a read-only project OK keeps the rating '2' despite the combo change.
        dlg.OnOK();
        EXPECT_EQ(Stored(id).rating, '2');
    }
    theProjectReadOnly = false;
    CKestProperty dlg(nullptr, &db);
    // Id 999 was never added, so there is no record, the labels stay empty and OK touches no
    // picture.
    dlg.m_nPictureId = 999;
    dlg.OnInitDialog();
    EXPECT_FALSE(dlg.Record().has_value());
    EXPECT_EQ(Child<QLabel>(dlg, "1121")->text(), "");
    Child<QComboBox>(dlg, "1010")->setCurrentIndex(5);
    dlg.OnOK();
    EXPECT_EQ(Stored(id).rating, '2');
}

// --- texts, without the dialog ----------------------------------------------

TEST(PictureProperties, ExifSummaryLines)
{
    ExifInfo none;
    // A default ExifInfo, not marked as EXIF, gives an empty summary.
    EXPECT_EQ(ExifSummary(none), "");

    ExifInfo e;
    e.isExif = true;
    e.width = 640;
    e.height = 480;
    // Even a minimal block ends with a Flash line and a blank line.
    EXPECT_EQ(ExifSummary(e), "Width x Height:\t\t640 x 480\nFlash:\t\t\tNo\n\n");

    std::snprintf(e.cameraMake, sizeof e.cameraMake, "Canon");
    std::snprintf(e.cameraModel, sizeof e.cameraModel, "S40");
    e.xResolution = 180;
    e.resolutionUnit = 1;
    e.flashUsed = 1;
    e.focalLength = 21.6f;
    e.ccdWidth = 7.2f;
    e.exposureTime = 0.004f;
    e.aperture = 2.8f;
    // A distance of -1 is expected as "Infinite".
    e.distance = -1;
    e.isoEquivalent = 100;
    e.exposureBias = -0.67f;
    e.whiteBalance = 9;
    e.meteringMode = 5;
    e.exposureProgram = 3;
    e.compressionLevel = 4;
    std::snprintf(e.comment, sizeof e.comment, "line one\nline two\n");
    // The expected 108mm is 21.6 scaled by 36 / 7.2, and 1/250 is the reciprocal of 0.004; each
    // line of the comment gets its own label.
    EXPECT_EQ(ExifSummary(e),
              "Camera Make:\t\tCanon\n"
              "Camera Model:\t\tS40\n"
              "Width x Height:\t\t640 x 480\n"
              "X resolution(dpi):\t\t180.0\n"
              "Flash:\t\t\tYes\n"
              "Focal length:\t\t21.6mm\n"
              "Focal length in 35mm film:\t108mm\n"
              "CCD width:\t\t7.20mm\n"
              "Exposure time:\t\t 0.004 s (1/250)\n"
              "Aperture: \t\tf/2.8\n"
              "Focus distance:\t\tInfinite\n"
              "ISO speed ratings:\t\t100\n"
              "Exposure bias:\t\t-0.67\n"
              "Whitebalance:\t\tCloudy\n"
              "Metering Mode:\t\tMatrix\n"
              "Exposure:\t\tAperture priority (semi-auto)\n"
              "Jpeg Quality:\t\tFine\n"
              "User comment:\t\tline one\nUser comment:\t\tline two\n"
              "\n");

    // At 1.5 s no fraction is shown, and 2.5 prints with two decimals as 2.50m.
    e.exposureTime = 1.5f;
    e.distance = 2.5f;
    const std::string s = ExifSummary(e);
    EXPECT_NE(s.find("Exposure time:\t\t 1.500 s \n"), std::string::npos);
    EXPECT_NE(s.find("Focus distance:\t\t2.50m\n"), std::string::npos);
}

} // namespace
} // namespace kv
