// The detail columns of the picture views: in each desktop font installed,
// at 100% and at 200%, a column's default width shows its header text and
// every text of its form whole; widths the user set are kept.
#include <QFontMetrics>

#include "browser/qt/XHeaderCtrl.h"
#include "tests/browser/ThumbViewTestFixture.h"
#include "tests/shell/TextFitChecks.h"

namespace kvtest {
namespace {

using kv::CThumbView;

class ThumbViewColumns : public ThumbViewFixture {
protected:
    void TearDown() override
    {
        ThumbViewFixture::TearDown();
        QApplication::setFont(font_);
    }

    int Width(int column) const
    {
        kv::HDItem item;
        view->List()->GetHeaderCtrl()->GetItem(column, item);
        return item.width;
    }

    QFont font_ = QApplication::font();
};

TEST_F(ThumbViewColumns, DefaultWidthsShowTheirTextsWholeInEveryDesktopFont)
{
    // A file of a megabyte short of a gigabyte, and a date and time.
    const QString size = QString::fromStdString(CThumbView::FormatSize(999'998 * 1024));
    const QString time = QString::fromStdString(CThumbView::FormatTime(1'797'300'000));
    ASSERT_EQ(size, "999,999KB");
    const struct {
        int column;
        QStringList texts;
    } columns[] = {{1, {}}, {2, {size}}, {3, {"JPG", "PCD"}}, {4, {time}}, {5, {time}}, {6, {}}};

    const QStringList fonts = DesktopFonts();
    ASSERT_FALSE(fonts.isEmpty());
    for (const QString& family : fonts) {
        SCOPED_TRACE(family.toStdString());
        QApplication::setFont(QFont(family, 11));
        MakeView();
        const QFontMetrics cells(view->List()->TextFont(), view->List());
        const QFontMetrics header = view->List()->GetHeaderCtrl()->fontMetrics();
        for (const auto& c : columns) {
            kv::HDItem item;
            view->List()->GetHeaderCtrl()->GetItem(c.column, item);
            SCOPED_TRACE(item.text.toStdString());
            // The header keeps its margins and, when sorted, the arrow.
            const int captionRoom = item.width - 3 * 6 - 8;
            EXPECT_EQ(header.elidedText(item.text, Qt::ElideRight, captionRoom), item.text) << item.width;
            const int cellRoom = item.width - 2 * kv::CXListCtrl::kCellPadding - 2;
            for (const QString& text : c.texts)
                for (char16_t d = u'0'; d <= u'9'; ++d) {
                    const QString shown = WithDigits(text, QChar(d));
                    EXPECT_EQ(cells.elidedText(shown, Qt::ElideRight, cellRoom), shown) << item.width;
                }
        }
        view.reset();
    }
    AlsoAtDoubleScale();
}

TEST_F(ThumbViewColumns, StoredWidthsAreKeptUnlessTheyAreTheDesignedOnes)
{
    // A font in which a date is wider than the designed 95 pixels: DejaVu
    // Sans (the setup installs it), its cells at their 11 pixels.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    MakeView();
    const int fitted = Width(4);
    ASSERT_GT(fitted, 95);
    view.reset();

    // Closing writes every width back; the designed 95 of an earlier version
    // is no choice of the user's. 70 and 150 are.
    auto& settings = kv::theSettings();
    settings.WriteInt("COLUMN", "CREAT", 95);
    settings.WriteInt("COLUMN", "DOWNLOAD", 150);
    settings.WriteInt("COLUMN", "SIZE", 70);
    MakeView();
    EXPECT_EQ(Width(4), fitted);
    EXPECT_EQ(Width(5), 150);
    EXPECT_EQ(Width(2), 70);
    EXPECT_EQ(Width(6), 280);  // the notes fit as designed
}

} // namespace
} // namespace kvtest
