// TSpectrumView: what it paints for given bars and peaks, and nothing while inactive.
#include "frequency_bars_view.h"

#include "view_skin.h"
#include "views_test_support.h"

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

} // namespace
