// TEqualizerWindow: presets, sliders, user presets and the advanced view, as the user
// drives them, and the settings it emits.
#include "equalizer_window.h"

#include "views_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

namespace {

// Drives a real equalizer window through its widgets and checks two outputs: the signals recorded
// by a QSignalSpy and the state the widgets show afterwards. The fixture owns one window per test,
// so a test starts from the window's default settings and builds up its own state. The helpers
// unpack the last emitted settings or preset list and compare the sliders with given settings.
// Tests count the signals as well as read them, so a spy is created after the setup whose signals
// should not count. Slider positions are tenths of a dB: 45 stands for 4.5 dB.
class EqualizerWindowTest : public ::testing::Test, public WithViewsApp {
protected:
    // The settings of the last SettingsChanged.
    static TEqualizerSettings Last(const QSignalSpy &spy)
    {
        // The spy must hold at least one signal, because last() on an empty list is undefined.
        // That is why the tests assert the count before the first use.
        return spy.last().at(0).value<TEqualizerSettings>();
    }
    static QList<TEqualizerPreset> LastPresets(const QSignalSpy &spy)
    {
        // Same precondition as Last(). The spy has to be the one on UserPresetsChanged, since
        // value() gives a default-constructed list when the argument has another type.
        return spy.last().at(0).value<QList<TEqualizerPreset>>();
    }
    // Compares in slider units, not in dB, so settings that fall between two slider positions
    // still match the position they are shown at.
    void ExpectSlidersShow(const TEqualizerSettings &settings)
    {
        EXPECT_EQ(window.PreampSlider()->value(), TEqualizerWindow::SliderValue(settings.PreampDb));
        for (int band = 0; band < kEqualizerBandCount; ++band)
            EXPECT_EQ(window.BandSlider(band)->value(),
                      TEqualizerWindow::SliderValue(settings.BandsDb[size_t(band)]))
                << "band " << band;
    }

    TEqualizerWindow window;
};

// Each round starts from the same settings, deliberately unlike a preset, so a value the window
// failed to replace would show up in the comparison with Apply().
TEST_F(EqualizerWindowTest, ChoosingEachPresetShowsItAndEmitsTheSettingsItApplies)
{
    TEqualizerSettings start;
    start.On = true;
    start.Advanced = true;
    // Bands at 2.5, subbands at -1 and Advanced on give the preset something to overwrite. The
    // expected result is computed from this same start, so whatever Apply() leaves alone must
    // survive in the window too.
    start.BandsDb.fill(2.5);
    start.SubbandsDb.fill(-1);
    QComboBox *box = window.PresetBox();
    for (const TEqualizerPreset &preset : BuiltInEqualizerPresets()) {
        window.SetSettings(start);
        // A new spy in each round keeps the count at one per preset. It is created after
        // SetSettings, so it sees what the choice emits and nothing from the setup.
        QSignalSpy changed(&window, &TEqualizerWindow::SettingsChanged);
        const int index = box->findText(preset.Name);
        ASSERT_GE(index, 0) << preset.Name.toStdString();
        box->setCurrentIndex(index);
        // Qt emits activated() for a choice by the user, not for setCurrentIndex(), so the test
        // emits it by hand. Both lines together must lead to a single SettingsChanged.
        emit box->activated(index);
        TEqualizerSettings expected = start;
        expected.Apply(preset);
        ASSERT_EQ(changed.count(), 1) << preset.Name.toStdString();
        EXPECT_EQ(Last(changed), expected) << preset.Name.toStdString();
        EXPECT_EQ(window.Settings(), expected);
        ExpectSlidersShow(expected);
        // The start had the advanced view on, so choosing a preset has to switch it off.
        EXPECT_FALSE(window.AdvancedBox()->isChecked());
        EXPECT_EQ(box->currentText(), preset.Name);
        EXPECT_FALSE(window.DeleteButton()->isEnabled()) << "built-ins cannot be deleted";
    }
}

TEST_F(EqualizerWindowTest, EverySliderEmitsWhileItMovesAndLeavesThePreset)
{
    // Rock puts band 3 at 1.0 dB and the preamp at -3.0 dB, as the steps below show: one key up
    // gives 1.5, one page down gives -6.0.
    window.ChoosePreset(QStringLiteral("Rock"));
    QSignalSpy changed(&window, &TEqualizerWindow::SettingsChanged);
    // Keys: half a dB a step, 3 dB a page.
    QTest::keyClick(window.BandSlider(3), Qt::Key_Up);
    ASSERT_EQ(changed.count(), 1);
    TEqualizerSettings expected = window.Settings();
    EXPECT_DOUBLE_EQ(Last(changed).BandsDb[3], 1.5);
    EXPECT_TRUE(Last(changed).PresetName.isEmpty());
    // Index -1 means no entry is selected: once a slider has moved, the values no longer belong to
    // the preset, so both its name and the selection go.
    EXPECT_EQ(window.PresetBox()->currentIndex(), -1);

    QTest::keyClick(window.PreampSlider(), Qt::Key_PageDown);
    EXPECT_DOUBLE_EQ(Last(changed).PreampDb, -6.0);

    // A drag: every position on the way is sent, not only the one where it ends.
    QSlider *band = window.BandSlider(9);
    // With the slider held down, setSliderPosition() acts like a mouse drag. Value changes reach
    // the window during the drag only while tracking is on.
    band->setSliderDown(true);
    for (int value : {40, 45, 60, 120})
        band->setSliderPosition(value);
    band->setSliderDown(false);
    // One signal from the arrow key, one from the page key and four from the drag make six.
    // Pressing and releasing the slider must add none.
    ASSERT_EQ(changed.count(), 6);
    const double seen[] = {4.0, 4.5, 6.0, 12.0};
    // The drag's signals start at index 2, after the two key presses.
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(changed.at(2 + i).at(0).value<TEqualizerSettings>().BandsDb[9], seen[i]);
    // The slider stops at the range of equalizer.h.
    QTest::keyClick(band, Qt::Key_Up);
    // The drag ended at 120, which is 12 dB and the end of the range, so another key up changes
    // nothing.
    EXPECT_DOUBLE_EQ(window.Settings().BandsDb[9], kEqualizerRangeDb);

    // Clicks near the left edge, where the check mark is. The middle of a wide check box can lie
    // outside the area that reacts to a click.
    QTest::mouseClick(window.OnBox(), Qt::LeftButton, {}, QPoint(4, window.OnBox()->height() / 2));
    EXPECT_TRUE(Last(changed).On);
    // Reset flattens the preamp and the bands but leaves the equalizer switched on.
    window.ResetButton()->click();
    TEqualizerSettings flat = Last(changed);
    EXPECT_TRUE(flat.On);
    EXPECT_EQ(flat.PreampDb, 0);
    EXPECT_EQ(flat.BandsDb, TEqualizerBands{});
    ExpectSlidersShow(flat);
}

TEST_F(EqualizerWindowTest, UserPresetsAreSavedReplacedChosenAndDeleted)
{
    NoticeRecorder notices;
    QString answer = QStringLiteral("Mine");
    // Takes the place of the name question. It captures answer by reference, so assigning to
    // answer later changes what the next save gets.
    window.OnAskPresetName = [&](const QString &) { return answer; };
    QSignalSpy presets(&window, &TEqualizerWindow::UserPresetsChanged);
    QSignalSpy changed(&window, &TEqualizerWindow::SettingsChanged);

    // One page up from a flat curve is 3 dB, the value expected in band 0 of the saved preset.
    QTest::keyClick(window.BandSlider(0), Qt::Key_PageUp);
    window.SaveButton()->click();
    ASSERT_EQ(presets.count(), 1);
    TEqualizerPreset mine{QStringLiteral("Mine"), 0, {}};
    mine.BandsDb[0] = 3;
    EXPECT_EQ(LastPresets(presets), QList<TEqualizerPreset>{mine});
    EXPECT_EQ(window.Settings().PresetName, QStringLiteral("Mine"));
    EXPECT_EQ(window.PresetBox()->currentText(), QStringLiteral("Mine"));
    EXPECT_TRUE(window.DeleteButton()->isEnabled());

    // The same name again replaces it; a built-in's name (any case) is refused.
    QTest::keyClick(window.BandSlider(1), Qt::Key_PageUp);
    window.SaveButton()->click();
    ASSERT_EQ(presets.count(), 2);
    mine.BandsDb[1] = 3;
    // The list still has one entry, now with 3 dB in bands 0 and 1, so the second save replaced
    // the first instead of adding to it.
    EXPECT_EQ(LastPresets(presets), QList<TEqualizerPreset>{mine});
    answer = QStringLiteral("rock");
    window.SaveButton()->click();
    EXPECT_EQ(presets.count(), 2);
    // The refused name gives one notice and no signal. The cancelled question that follows emits
    // nothing either.
    EXPECT_EQ(notices.Texts.size(), 1u);
    answer.clear(); // cancelled
    window.SaveButton()->click();
    EXPECT_EQ(presets.count(), 2);

    // Chosen from the box after another preset, it comes back as saved.
    window.ChoosePreset(QStringLiteral("Pop"));
    const int index = window.PresetBox()->findText(QStringLiteral("Mine"));
    // findText() returns -1 for a missing name, and 0 is the first entry. A user preset has to
    // come after that.
    ASSERT_GT(index, 0);
    // The box's current index is not moved here, so the window has to go by the index that the
    // signal carries.
    emit window.PresetBox()->activated(index);
    EXPECT_EQ(window.Settings().BandsDb, mine.BandsDb);
    EXPECT_EQ(Last(changed).PresetName, QStringLiteral("Mine"));

    window.DeleteButton()->click();
    ASSERT_EQ(presets.count(), 3);
    // Deleting emits the remaining list, here an empty one, and also clears the preset name in the
    // settings.
    EXPECT_TRUE(LastPresets(presets).isEmpty());
    EXPECT_EQ(window.PresetBox()->findText(QStringLiteral("Mine")), -1);
    EXPECT_TRUE(window.Settings().PresetName.isEmpty());
    EXPECT_FALSE(window.DeleteButton()->isEnabled());

    // Presets given by the owner are offered and emit nothing.
    window.SetUserPresets({mine, {QStringLiteral("Other"), 1, {}}});
    EXPECT_EQ(presets.count(), 3);
    EXPECT_GT(window.PresetBox()->findText(QStringLiteral("Other")), 0);
}

TEST_F(EqualizerWindowTest, TheAdvancedViewStartsFromTheBandsCurveAndSetsSubbands)
{
    // Set before the advanced view opens, because the subband curve is computed from the bands for
    // a given sampling rate.
    window.SetSampleRate(48000);
    window.ChoosePreset(QStringLiteral("Treble"));
    QSignalSpy changed(&window, &TEqualizerWindow::SettingsChanged);
    QTest::mouseClick(window.AdvancedBox(), Qt::LeftButton, {}, QPoint(4, window.AdvancedBox()->height() / 2));
    ASSERT_EQ(changed.count(), 1);
    TEqualizerSettings advanced = Last(changed);
    EXPECT_TRUE(advanced.Advanced);
    EXPECT_EQ(advanced.SubbandsDb, SubbandCurveFromBands(advanced.BandsDb, 48000));
    for (int k = 0; k < kEngineSubbandCount; ++k)
        EXPECT_EQ(window.SubbandSlider(k)->value(), TEqualizerWindow::SliderValue(advanced.SubbandsDb[size_t(k)]));
    EXPECT_FALSE(window.SaveButton()->isEnabled()) << "a preset holds bands, not subbands";

    QTest::keyClick(window.SubbandSlider(5), Qt::Key_Down);
    // The start value comes from the curve and is not a round number, so the emitted value is
    // compared with the slider's own position instead of a constant.
    EXPECT_DOUBLE_EQ(Last(changed).SubbandsDb[5], TEqualizerWindow::SliderDb(window.SubbandSlider(5)->value()));
    EXPECT_TRUE(Last(changed).Advanced);

    // Labels: each subband's centre, (k + 1/2) * fs / 64, in kHz.
    struct Case {
        int Subband;
        int Rate;
        const char *Text;
    };
    // Worked examples: subband 0 at 44100 is 0.5 * 44100 / 64 = 345 Hz, shown as 0.3. Subband 13
    // at 48000 is 13.5 * 750 = 10125 Hz, shown as 10 without a decimal.
    const Case cases[] = {{0, 44100, "0.3"}, {1, 44100, "1.0"}, {12, 44100, "8.6"},
                          {13, 48000, "10"}, {31, 48000, "24"}, {5, 22050, "1.9"},
                          {14, 44100, "10"}}; // 9.99 kHz: no "10.0", which would not fit
    for (const Case &c : cases)
        EXPECT_EQ(TEqualizerWindow::SubbandLabelText(c.Subband, c.Rate), QLatin1String(c.Text))
            << c.Subband << " at " << c.Rate;
    EXPECT_EQ(window.SubbandLabel(31)->text(), QStringLiteral("24"));
    window.SetSampleRate(22050);
    // 31.5 * 22050 / 64 is about 10853 Hz, so the label changes from 24 to 11 as soon as the rate
    // is set.
    EXPECT_EQ(window.SubbandLabel(31)->text(), QStringLiteral("11"));
    EXPECT_EQ(changed.count(), 2) << "a new sampling rate changes no settings";
}

TEST_F(EqualizerWindowTest, SettingsFromTheOwnerAreShownWithoutEmitting)
{
    QSignalSpy changed(&window, &TEqualizerWindow::SettingsChanged);
    TEqualizerSettings settings;
    settings.On = true;
    settings.PreampDb = -20; // beyond the sliders: shown at their end, kept as given
    settings.BandsDb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    settings.PresetName = QStringLiteral("Vocal");
    window.SetSettings(settings);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(window.Settings(), settings);
    EXPECT_TRUE(window.OnBox()->isChecked());
    // The slider stops at -12 dB while Settings() above still returns -20. The window must not
    // read its settings back from the sliders when the owner sets them.
    EXPECT_EQ(window.PreampSlider()->value(), TEqualizerWindow::SliderValue(-kEqualizerRangeDb));
    EXPECT_EQ(window.BandSlider(4)->value(), 50);
    // The box follows the preset name in the settings.
    EXPECT_EQ(window.PresetBox()->currentText(), QStringLiteral("Vocal"));
}

} // namespace
