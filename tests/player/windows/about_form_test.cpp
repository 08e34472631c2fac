// The about window: its layout, the credits cycle tick by tick, and which clicks hide it.
#include "about_form.h"
#include "window_test_support.h"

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

// The credits keep time from creation, 30 ms a step, whether the window is shown or not;
// the timer itself runs only while they can be seen.
TEST_F(AboutFormTest, CreditsKeepTimeFromCreationAndTheTimerRunsWhileShown)
{
    TForm2 fresh;
    EXPECT_EQ(fresh.Timer1->interval(), 30);
    EXPECT_FALSE(fresh.Timer1->isActive());
    QTest::qWait(200);
    EXPECT_EQ(fresh.Image1->y(), 403) << "a hidden window is not animated";

    fresh.show();
    // At least 6 steps of 3 pixels are made up at once, fewer than the time allows.
    const int shownAt = fresh.Image1->y();
    EXPECT_LE(shownAt, 403 - 6 * 3);
    EXPECT_GE(shownAt, 403 - 40 * 3);
    EXPECT_TRUE(fresh.Timer1->isActive());
    // It really ticks while shown.
    QTest::qWait(150);
    EXPECT_LT(fresh.Image1->y(), shownAt);

    fresh.hide();
    EXPECT_FALSE(fresh.Timer1->isActive());
}

// Shown after more than a whole cycle hidden, the credits are where that many steps take
// them (the whole cycles are not stepped through).
TEST_F(AboutFormTest, ShownAfterMoreThanACycleTheCreditsAreWhereTheTimeTookThem)
{
    Tick(TForm2::kCycleTicks);
    EXPECT_EQ(Form.Image1->y(), 403) << "one cycle ends where it started";
    EXPECT_EQ(ScrollPause, 0);

    TForm2 kept;  // keeps time; the clock starts now
    kept.Timer1->setInterval(5);  // steps of 5 ms, so that a cycle takes 1.5 s
    QTest::qWait(int(TForm2::kCycleTicks) * 5 + 10 * 5 + 2);
    kept.show();
    kept.Timer1->stop();
    // 309 steps or some more: 10 and a few into the second cycle (a busy machine may
    // wake the test late).
    EXPECT_LE(kept.Image1->y(), 403 - 10 * 3);
    EXPECT_GE(kept.Image1->y(), 403 - 80 * 3);
    kept.hide();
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
