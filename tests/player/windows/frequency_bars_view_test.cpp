// TSpectrumView: what it paints for given bars and peaks, and nothing while inactive.
#include "frequency_bars_view.h"

#include "view_skin.h"
#include "views_test_support.h"

#include <QEvent>
#include <QTest>

#include <cmath>

namespace {

class SpectrumViewTest : public ::testing::Test, public WithViewsApp {
protected:
    // The lit rows of bar i's first column, in the bar colour and the peak colour.
    static int BarRows(const QImage &image, int i, int n)
    {
        int first = 0, count = 0;
        TSpectrumView::BarColumns(i, n, image.width(), first, count);
        return CountInColumn(image, first, ViewSkin::kText.rgb());
    }
    static int PeakRow(const QImage &image, int i, int n)
    {
        int first = 0, count = 0;
        TSpectrumView::BarColumns(i, n, image.width(), first, count);
        for (int y = 0; y < image.height(); ++y) {
            if ((image.pixel(first, y) & 0xffffff) == (ViewSkin::kHighlight.rgb() & 0xffffff))
                return y;
        }
        return -1;
    }
    static bool AllBlack(const QImage &image)
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xffffff) != 0)
                    return false;
        return true;
    }

    TSpectrumView view;
};

TEST_F(SpectrumViewTest, BarsLightRowsInProportionToTheirHeightsAtEverySize)
{
    const std::vector<float> bars = {0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 0.33f, -1.0f, 0.9f};
    const std::vector<float> peaks = {0.5f, 0.1f, 0.5f, 0.5f, 0.9f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    const int n = int(bars.size());
    view.SetActive(true);
    view.SetBars(bars, peaks);
    for (const QSize size : {QSize(120, 16), QSize(150, 20), QSize(100, 14), QSize(300, 40)}) {
        view.resize(size);
        const QImage image = Painted(view);
        for (int i = 0; i < n; ++i) {
            const double clamped = std::clamp(double(bars[size_t(i)]), 0.0, 1.0);
            const int expected = int(std::lround(clamped * size.height()));
            EXPECT_EQ(BarRows(image, i, n), expected) << "bar " << i << " at " << size.width() << "x"
                                                      << size.height();
            const int peak = int(std::lround(peaks[size_t(i)] * size.height()));
            // A peak shows as one row above its bar; on or under the bar's top it is hidden.
            EXPECT_EQ(PeakRow(image, i, n), peak > expected ? size.height() - peak : -1) << "bar " << i;
        }
        // The bars share the whole width: the full bar's columns are all lit.
        int first = 0, count = 0;
        TSpectrumView::BarColumns(n - 1, n, size.width(), first, count);
        EXPECT_GE(first + count, size.width() - 1);
        EXPECT_GT(count, 1);
    }
}

TEST_F(SpectrumViewTest, InactiveItDrawsNothingAndIgnoresBars)
{
    view.resize(120, 16);
    const std::vector<float> full(20, 1.0f);
    view.SetBars(full, full);
    EXPECT_TRUE(view.Bars().empty());
    EXPECT_TRUE(AllBlack(Painted(view)));

    view.SetActive(true);
    view.SetBars(full, full);
    EXPECT_FALSE(AllBlack(Painted(view)));
    view.SetActive(false);
    EXPECT_TRUE(AllBlack(Painted(view)));
    EXPECT_TRUE(view.Bars().empty());
}

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
    int Paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

// A picture is painted only when some bar or peak lights other rows than on screen: bars
// that moved less than half a row leave the screen as it is.
TEST_F(SpectrumViewTest, RepaintsOnlyWhenThePictureChanges)
{
    PaintCounter counter;
    view.installEventFilter(&counter);
    view.resize(120, 16);
    view.SetActive(true);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    std::vector<float> bars(20, 0.5f), peaks(20, 0.75f); // rows 8 and 12 of 16
    view.SetBars(bars, peaks);
    QTest::qWait(20);

    struct Case {
        const char *Name;
        int Bar;
        float BarHeight, PeakHeight;
        bool Repaints;
    };
    const Case cases[] = { // each one from the picture the one before left
        {"the same heights", 3, 0.5f, 0.75f, false},
        {"a bar a little higher, the same row", 3, 0.52f, 0.75f, false},
        {"a bar a row higher", 3, 0.5625f, 0.75f, true},
        {"a peak a row lower", 5, 0.5f, 0.6875f, true},
        {"the same picture again", 5, 0.5f, 0.6875f, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        bars[size_t(c.Bar)] = c.BarHeight;
        peaks[size_t(c.Bar)] = c.PeakHeight;
        counter.Paints = 0;
        view.SetBars(bars, peaks);
        QTest::qWait(20);
        EXPECT_EQ(counter.Paints > 0, c.Repaints);
    }
    // A new size is painted afresh, with the newest bars.
    view.resize(150, 20);
    QTest::qWait(20);
    EXPECT_EQ(BarRows(Painted(view), 3, 20), 11);
    view.removeEventFilter(&counter);
}

} // namespace
