// The about window: its layout, the credits cycle tick by tick, and which clicks hide it.
#include "about_form.h"
#include "window_test_support.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

namespace {

class AboutFormTest : public ::testing::Test, private WithTestApp {
protected:
    void SetUp() override
    {
        // The test makes the ticks itself.
        Form.Timer1->stop();
        Form.KeepsTime = false;
    }

    void Tick(int count)
    {
        for (int i = 0; i < count; ++i)
            Form.Timer1Timer();
    }

    std::vector<int> LabelTops() const
    {
        return {Form.Label1->y(), Form.Label2->y(), Form.Label3->y(), Form.Label4->y(),
                Form.Label5->y(), Form.Label6->y(), Form.Label7->y()};
    }

    TForm2 Form;
};

TEST_F(AboutFormTest, IsASmallBlackToolWindowWithItsStoredControls)
{
    EXPECT_EQ(Form.size(), QSize(324, 208));
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("About..."));
    EXPECT_TRUE(Form.windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(Form.palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_FALSE(Form.windowIcon().isNull());
    EXPECT_FALSE(Form.isVisible());

    EXPECT_EQ(Form.Label1->text(), QStringLiteral("Orvane Player 1.0"));
    EXPECT_EQ(Form.Label2->text(), QStringLiteral("Exeperimental Version"));
    // The labels keep their left and top and take the size of their text.
    EXPECT_EQ(Form.Label1->pos(), QPoint(104, 224));
    EXPECT_EQ(Form.Label6->pos(), QPoint(96, 360));
    for (const TLabel *label : {Form.Label1, Form.Label2, Form.Label3, Form.Label4, Form.Label5,
                                Form.Label6, Form.Label7})
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
            << label->objectName().toStdString();
    EXPECT_EQ(TextColour(Form.Label3), QColor(Qt::red));
    EXPECT_TRUE(Form.Label1->font().bold());
    EXPECT_EQ(Form.Label1->font().pixelSize(), 11);
    EXPECT_EQ(Form.Image1->size(), QSize(145, 193));
    EXPECT_EQ(Form.Image1->pixmap().size(), QSize(140, 189));
}

// The picture's top after each number of steps from creation, up to `count`.
std::vector<int> PictureTops(int count)
{
    TForm2 reference;
    reference.KeepsTime = false;
    reference.Timer1->stop();
    std::vector<int> tops{reference.Image1->y()};
    for (int i = 0; i < count; ++i) {
        reference.Timer1Timer();
        tops.push_back(reference.Image1->y());
    }
    return tops;
}

// The credits keep time from creation, a step each interval, whether the window is shown
// or not; the timer itself runs only while they can be seen. The steps made up on
// showing lie between the whole intervals since creation just before the show and just
// after it (the window's clock starts inside its construction).
TEST_F(AboutFormTest, CreditsKeepTimeFromCreationAndTheTimerRunsWhileShown)
{
    struct Case {
        int intervalMs;
        int waitMs;
    };
    // 30 ms as the window has it; 5 ms steps to get past a whole cycle (299 steps) soon.
    for (const Case c : {Case{30, 200}, Case{5, int(TForm2::kCycleTicks) * 5 + 60}}) {
        QElapsedTimer clock;
        clock.start();
        TForm2 fresh;
        const qint64 built = clock.elapsed();
        fresh.Timer1->setInterval(c.intervalMs);
        EXPECT_FALSE(fresh.Timer1->isActive());
        QTest::qWait(c.waitMs);
        EXPECT_EQ(fresh.Image1->y(), 403) << "a hidden window is not animated";

        const qint64 before = clock.elapsed();
        fresh.show();
        const qint64 after = clock.elapsed();
        const int shownAt = fresh.Image1->y();
        fresh.Timer1->stop();
        const int fewest = int((before - built) / c.intervalMs);
        const int most = int(after / c.intervalMs);
        const std::vector<int> tops = PictureTops(most);
        bool matched = false;
        for (int steps = fewest; steps <= most && !matched; ++steps)
            matched = tops[size_t(steps)] == shownAt;
        EXPECT_TRUE(matched) << "top " << shownAt << " is not where " << fewest << " to "
                             << most << " steps of " << c.intervalMs << " ms take it";
        fresh.hide();
    }

    TForm2 shown;
    shown.show();
    EXPECT_EQ(shown.Timer1->interval(), 30);
    EXPECT_TRUE(shown.Timer1->isActive());
    const int top = shown.Image1->y();
    QTest::qWait(150);  // it really ticks while shown
    EXPECT_LT(shown.Image1->y(), top);
    shown.hide();
    EXPECT_FALSE(shown.Timer1->isActive());
}

TEST_F(AboutFormTest, CreditsStartBelowTheWindowWithThePictureAt403)
{
    EXPECT_EQ(LabelTops(), (std::vector<int>{224, 256, 288, 304, 336, 360, 376}));
    EXPECT_EQ(Form.Image1->y(), 403);
    EXPECT_EQ(ScrollPause, 0);
}

TEST_F(AboutFormTest, OneCycleScrollsPausesScrollsAwayAndStartsOver)
{
    Tick(1);
    EXPECT_EQ(Form.Image1->y(), 400);
    EXPECT_EQ(Form.Label1->y(), 221);

    Tick(129); // 130 ticks of scrolling
    EXPECT_EQ(Form.Image1->y(), 13);
    for (const TLabel *label : {Form.Label1, Form.Label2, Form.Label3, Form.Label4, Form.Label5,
                                Form.Label6, Form.Label7})
        EXPECT_LT(label->y() + label->height(), 0) << "every credit line has left the top edge";
    EXPECT_EQ(ScrollPause, 0);

    Tick(100); // standstill
    EXPECT_EQ(Form.Image1->y(), 13);
    EXPECT_EQ(ScrollPause, 100);
    const std::vector<int> labelsAtRest = LabelTops();

    Tick(1); // tick 231: the picture moves on alone
    EXPECT_EQ(Form.Image1->y(), 10);
    EXPECT_EQ(LabelTops(), labelsAtRest);

    Tick(67); // tick 298: bottom at 2, still on its way out
    EXPECT_EQ(Form.Image1->y(), -191);
    EXPECT_EQ(Form.Image1->y() + Form.Image1->height(), 2);

    Tick(1); // tick 299: top -194, bottom -1: start over
    EXPECT_EQ(Form.Image1->y(), 403);
    EXPECT_EQ(LabelTops(), (std::vector<int>{224, 256, 288, 304, 336, 360, 376}));
    EXPECT_EQ(ScrollPause, 0);
}

TEST_F(AboutFormTest, ShowingAndHidingDoNotRestartTheCredits)
{
    Tick(50);
    Form.show();
    Form.hide();
    Form.show();
    EXPECT_EQ(Form.Image1->y(), 403 - 150);
    Form.hide();
}

TEST_F(AboutFormTest, OnlyAClickOnTheBareBackgroundHidesTheWindow)
{
    Tick(130); // bring the picture into view so that it can be clicked
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));

    // Put a label into view too.
    Form.Label2->move(Form.Label2->x(), 40);
    for (QWidget *control : {static_cast<QWidget *>(Form.Label2), static_cast<QWidget *>(Form.Image1)}) {
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_TRUE(Form.isVisible()) << control->objectName().toStdString();
    }
    // A right click on the background is not a click.
    QTest::mouseClick(&Form, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_TRUE(Form.isVisible());

    QTest::mouseClick(&Form, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(Form.isVisible());
    // Hidden, not gone: it can be shown again and the timer still runs.
    Form.show();
    EXPECT_TRUE(Form.isVisible());
    Form.hide();
}

} // namespace
