/*
 * Keeps an equaliser's widgets and one settings record, FSettings, in step. A user action writes
 * its value into FSettings and ends in Changed(), which redraws the controls from that record and
 * then emits it; calls from outside replace the record or the preset list and only redraw.
 * FShowing is raised while code sets the controls, so the handlers can tell a redraw from a user's
 * move and don't feed it back. The user's presets live in FUserPresets, and refilling the preset
 * box has to be followed by ShowSettings() to put the selection back.
 */
#include "equalizer_window.h"

#include "exception_guard.h"
#include "picture_controls.h"
#include "view_skin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Slider positions per dB, and the key steps in positions (0.5 dB and 3 dB).
constexpr int kStepsPerDb = 10;
constexpr int kSingleStep = 5;
constexpr int kPageStep = 30;
// The sliders' length, pixels: 24 dB at about 4 pixels per dB.
constexpr int kSliderHeight = 100;

// From 1000 Hz up the label counts whole thousands by integer division, so 16000 becomes "16k";
// lower values are shown as they are, 500 as "500".
QString BandName(int band)
{
    const int hz = kEqualizerBandHz[size_t(band)];
    return hz >= 1000 ? QStringLiteral("%1k").arg(hz / 1000) : QString::number(hz);
}

QString DbText(double db)
{
    return QStringLiteral("%1%2 dB").arg(db > 0 ? QStringLiteral("+") : QString()).arg(db, 0, 'f', 1);
}

QLabel *SmallLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(PixelFont(QStringLiteral("MS Sans Serif"), 9));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

// The "+12 / 0 / -12" scale beside a row of sliders, level with their ends and middle.
QWidget *Scale(QWidget *parent)
{
    auto *scale = new QWidget(parent);
    auto *layout = new QVBoxLayout(scale);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const int range = int(kEqualizerRangeDb);
    const QString texts[] = {QStringLiteral("+%1").arg(range), QStringLiteral("0"),
                             QStringLiteral("-%1").arg(range)};
    for (int i = 0; i < 3; ++i) {
        auto *label = SmallLabel(texts[i], scale);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(label);
        // The two equal stretches between three labels push the first to the top, the last to the
        // bottom and "0" to the middle, where the sliders stand at 0 dB.
        if (i < 2)
            layout->addStretch();
    }
    scale->setFixedHeight(kSliderHeight);
    return scale;
}

} // namespace

TEqualizerWindow::TEqualizerWindow(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(tr("Equalizer"));
    ViewSkin::Apply(this);

    auto *top = new QHBoxLayout;
    FOn = new QCheckBox(tr("&On"), this);
    FOn->setToolTip(tr("Equalizer on or off (Alt+O)"));
    FAdvanced = new QCheckBox(tr("&Advanced"), this);
    FAdvanced->setToolTip(tr("Set the engine's 32 subbands one by one (Alt+A)"));
    FPresetBox = new QComboBox(this);
    // The placeholder shows while the current index is -1, which ShowSettings() sets when the
    // settings name no preset in the box.
    FPresetBox->setPlaceholderText(tr("Custom"));
    FPresetBox->setMinimumContentsLength(10);
    FPresetBox->setToolTip(tr("Presets"));
    FSave = new QPushButton(tr("&Save"), this);
    FSave->setToolTip(tr("Save the bands and preamp as a preset of your own"));
    FDelete = new QPushButton(tr("&Delete"), this);
    FDelete->setToolTip(tr("Delete the chosen preset of your own"));
    FReset = new QPushButton(tr("&Reset"), this);
    FReset->setToolTip(tr("Every band and the preamp to 0 dB"));
    for (QPushButton *button : {FSave, FDelete, FReset})
        button->setAutoDefault(false);
    top->addWidget(FOn);
    top->addWidget(FAdvanced);
    top->addStretch();
    top->addWidget(FPresetBox);
    top->addWidget(FSave);
    top->addWidget(FDelete);
    top->addWidget(FReset);

    // Preamp, the scale, then the bands or the subbands.
    auto *sliders = new QHBoxLayout;
    auto *preampColumn = new QVBoxLayout;
    FPreamp = MakeSlider(this, tr("Preamp"));
    preampColumn->addWidget(FPreamp, 0, Qt::AlignHCenter);
    preampColumn->addWidget(SmallLabel(tr("Pre"), this));
    sliders->addLayout(preampColumn);
    sliders->addSpacing(6);

    FPages = new QStackedWidget(this);
    auto *bandsPage = new QWidget(FPages);
    auto *bands = new QGridLayout(bandsPage);
    bands->setContentsMargins(0, 0, 0, 0);
    bands->setHorizontalSpacing(4);
    bands->addWidget(Scale(bandsPage), 0, 0, Qt::AlignTop);
    // Column 0 holds the scale, so band n sits in column n + 1, with its name in the row below.
    for (int band = 0; band < kEqualizerBandCount; ++band) {
        const QString name = BandName(band);
        FBands[size_t(band)] = MakeSlider(bandsPage, tr("%1 Hz").arg(kEqualizerBandHz[size_t(band)]));
        bands->addWidget(FBands[size_t(band)], 0, band + 1, Qt::AlignHCenter);
        bands->addWidget(SmallLabel(name, bandsPage), 1, band + 1);
    }
    auto *subbandsPage = new QWidget(FPages);
    auto *subbands = new QGridLayout(subbandsPage);
    subbands->setContentsMargins(0, 0, 0, 0);
    subbands->setHorizontalSpacing(1);
    subbands->addWidget(Scale(subbandsPage), 0, 0, Qt::AlignTop);
    for (int k = 0; k < kEngineSubbandCount; ++k) {
        // The tooltip and the label's text depend on the sampling rate, so both start empty and
        // ShowSubbandLabels() fills them in.
        FSubbands[size_t(k)] = MakeSlider(subbandsPage, QString());
        FSubbandLabels[size_t(k)] = SmallLabel(QString(), subbandsPage);
        FSubbandLabels[size_t(k)]->setFixedWidth(16);
        subbands->addWidget(FSubbands[size_t(k)], 0, k + 1, Qt::AlignHCenter);
        subbands->addWidget(FSubbandLabels[size_t(k)], 1, k + 1);
    }
    subbands->addWidget(SmallLabel(tr("kHz"), subbandsPage), 1, 0);
    // The order of these two calls fixes the page indexes: ShowSettings() selects 0 for the bands
    // and 1 for the subbands.
    FPages->addWidget(bandsPage);
    FPages->addWidget(subbandsPage);
    sliders->addWidget(FPages);

    FReadout = new QLabel(this);
    FReadout->setFont(PixelFont(QStringLiteral("Comic Sans MS"), 10, true));
    FReadout->setMinimumHeight(14);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 6);
    layout->addLayout(top);
    layout->addLayout(sliders);
    layout->addWidget(FReadout);

    // toggled also fires when ShowSettings() sets the box, hence the check of FShowing; without it
    // a mere redraw would be announced as a user's change.
    connect(FOn, &QCheckBox::toggled, this, [this](bool on) {
        if (FShowing)
            return;
        FSettings.On = on;
        Changed();
    });
    connect(FAdvanced, &QCheckBox::toggled, this, &TEqualizerWindow::AdvancedToggled);
    // activated comes only from the user, not from setCurrentIndex(), and also when the current
    // entry is picked again, which applies that preset afresh.
    connect(FPresetBox, &QComboBox::activated, this, &TEqualizerWindow::PresetChosen);
    connect(FSave, &QPushButton::clicked, this, &TEqualizerWindow::SaveClicked);
    connect(FDelete, &QPushButton::clicked, this, &TEqualizerWindow::DeleteClicked);
    connect(FReset, &QPushButton::clicked, this, &TEqualizerWindow::Reset);
    connect(FPreamp, &QSlider::valueChanged, this, [this](int value) {
        if (FShowing)
            return;
        FSettings.PreampDb = SliderDb(value);
        // The values no longer match the named preset. The name has to go before Changed(), whose
        // redraw then empties the selection and disables Delete.
        FSettings.PresetName.clear();
        ShowReadout(tr("Preamp"), FSettings.PreampDb);
        Changed();
    });
    for (int band = 0; band < kEqualizerBandCount; ++band) {
        // The band number is captured by value, since the loop variable is gone by the time the
        // slider moves.
        connect(FBands[size_t(band)], &QSlider::valueChanged, this, [this, band](int value) {
            if (FShowing)
                return;
            FSettings.BandsDb[size_t(band)] = SliderDb(value);
            FSettings.PresetName.clear();
            ShowReadout(tr("%1 Hz").arg(kEqualizerBandHz[size_t(band)]), FSettings.BandsDb[size_t(band)]);
            Changed();
        });
    }
    for (int k = 0; k < kEngineSubbandCount; ++k) {
        connect(FSubbands[size_t(k)], &QSlider::valueChanged, this, [this, k](int value) {
            if (FShowing)
                return;
            // Only the subband is written; BandsDb keeps its values and is there again when the
            // advanced view is left.
            FSettings.SubbandsDb[size_t(k)] = SliderDb(value);
            FSettings.PresetName.clear();
            ShowReadout(tr("Subband %1").arg(k + 1), FSettings.SubbandsDb[size_t(k)]);
            Changed();
        });
    }

    // These calls need every widget to exist already. The box is filled before ShowSettings()
    // looks for the preset's name in it.
    ShowSubbandLabels();
    FillPresetBox();
    ShowSettings();
}

QSlider *TEqualizerWindow::MakeSlider(QWidget *parent, const QString &toolTip)
{
    auto *slider = new QSlider(Qt::Vertical, parent);
    // Positions are tenths of a dB on both sides of zero, so a range of 12 dB gives -120 to 120.
    const int range = int(kEqualizerRangeDb * kStepsPerDb);
    slider->setRange(-range, range);
    slider->setSingleStep(kSingleStep);
    slider->setPageStep(kPageStep);
    slider->setFixedHeight(kSliderHeight);
    slider->setFocusPolicy(Qt::StrongFocus);
    slider->setToolTip(toolTip);
    return slider;
}

// Rounds to the nearest tenth and holds the result within the slider's range: 3.26 dB becomes 33,
// and with a 12 dB range 15 dB becomes 120. NaN and the infinities have no position and go to 0,
// not to an end.
int TEqualizerWindow::SliderValue(double db)
{
    const int range = int(kEqualizerRangeDb * kStepsPerDb);
    return std::isfinite(db) ? std::clamp(int(std::lround(db * kStepsPerDb)), -range, range) : 0;
}

double TEqualizerWindow::SliderDb(int value)
{
    // The conversion to double comes before the division, so tenths survive: -35 gives -3.5, where
    // integer division would give -3.
    return double(value) / kStepsPerDb;
}

QString TEqualizerWindow::SubbandLabelText(int subband, int sampleRate)
{
    // Subband k spans k*fs/64 .. (k+1)*fs/64 Hz.
    // Tenths of a kHz below 10 kHz, whole kHz above (the labels are 16 pixels wide).
    const double centreKhz = (subband + 0.5) * sampleRate / 64.0 / 1000.0;
    // The choice of format tests the rounded value. At 44100 Hz subband 14 has its centre at 9.991
    // kHz, which rounds to 10.0 and so is shown as "10"; testing the unrounded value would give
    // "10.0", too wide for the label. Subband 0, at 0.345 kHz, shows "0.3".
    const double tenths = std::round(centreKhz * 10) / 10;
    return tenths < 10 ? QString::number(tenths, 'f', 1) : QString::number(int(std::lround(centreKhz)));
}

void TEqualizerWindow::SetSettings(const TEqualizerSettings &settings)
{
    FSettings = settings;
    ShowSettings();
}

// A rate of zero or less is ignored and the last good one stays. A new rate changes labels and
// tooltips only: the subband gains keep their values and now apply to other frequencies.
void TEqualizerWindow::SetSampleRate(int hz)
{
    if (hz <= 0 || hz == FSampleRate)
        return;
    FSampleRate = hz;
    ShowSubbandLabels();
}

void TEqualizerWindow::SetUserPresets(const QList<TEqualizerPreset> &presets)
{
    FUserPresets = presets;
    FillPresetBox();
    ShowSettings();
}

void TEqualizerWindow::ShowSubbandLabels()
{
    for (int k = 0; k < kEngineSubbandCount; ++k) {
        const QString text = SubbandLabelText(k, FSampleRate);
        FSubbandLabels[size_t(k)]->setText(text);
        // The product is taken in 64 bits and then cut to whole Hz. One subband's upper edge uses
        // the same formula as the next one's lower edge, so the ranges meet: at 44100 Hz, 0 to
        // 689, then 689 to 1378.
        const QString range = tr("Subband %1: %2 to %3 Hz")
                                  .arg(k + 1)
                                  .arg(qint64(k) * FSampleRate / 64)
                                  .arg(qint64(k + 1) * FSampleRate / 64);
        FSubbandLabels[size_t(k)]->setToolTip(range);
        FSubbands[size_t(k)]->setToolTip(range);
    }
}

void TEqualizerWindow::FillPresetBox()
{
    // The earlier value is put back at the end instead of false, so a call made while another
    // redraw is running does not lift that one's guard.
    const bool wasShowing = FShowing;
    FShowing = true;
    FPresetBox->clear();
    for (const TEqualizerPreset &preset : BuiltInEqualizerPresets())
        FPresetBox->addItem(preset.Name);
    // The separator takes up an index of its own, so box indexes don't map straight onto the
    // preset lists; PresetChosen() goes by the entry's text instead.
    if (!FUserPresets.isEmpty())
        FPresetBox->insertSeparator(FPresetBox->count());
    for (const TEqualizerPreset &preset : FUserPresets)
        FPresetBox->addItem(preset.Name);
    FShowing = wasShowing;
}

// User names must match exactly, built-in names in any letter case. With no match the result is
// null and *builtIn is left as the caller set it. A pointer into FUserPresets holds only until
// that list changes.
const TEqualizerPreset *TEqualizerWindow::FindPreset(const QString &name, bool *builtIn) const
{
    // The user's own come first: a built-in name is never saved as a user preset, so
    // the order matters only for lists kept from elsewhere.
    for (const TEqualizerPreset &preset : FUserPresets) {
        if (preset.Name == name) {
            if (builtIn)
                *builtIn = false;
            return &preset;
        }
    }
    for (const TEqualizerPreset &preset : BuiltInEqualizerPresets()) {
        if (preset.Name.compare(name, Qt::CaseInsensitive) == 0) {
            if (builtIn)
                *builtIn = true;
            return &preset;
        }
    }
    return nullptr;
}

void TEqualizerWindow::ShowSettings()
{
    const bool wasShowing = FShowing;
    FShowing = true;
    // These setters fire the change signals, which FShowing makes the handlers ignore. That also
    // protects precision: a stored 3.26 dB puts the slider at 33, and a handler that ran would
    // write 3.3 back.
    FOn->setChecked(FSettings.On);
    FAdvanced->setChecked(FSettings.Advanced);
    FPages->setCurrentIndex(FSettings.Advanced ? 1 : 0);
    FPreamp->setValue(SliderValue(FSettings.PreampDb));
    for (int band = 0; band < kEqualizerBandCount; ++band)
        FBands[size_t(band)]->setValue(SliderValue(FSettings.BandsDb[size_t(band)]));
    for (int k = 0; k < kEngineSubbandCount; ++k)
        FSubbands[size_t(k)]->setValue(SliderValue(FSettings.SubbandsDb[size_t(k)]));
    // findText() also returns -1 for a name that isn't in the box, so an unknown preset shows as
    // "Custom" too.
    const int index = FSettings.PresetName.isEmpty() ? -1 : FPresetBox->findText(FSettings.PresetName);
    FPresetBox->setCurrentIndex(index);
    bool builtIn = true;
    // Delete is enabled only when the lookup succeeds and reports a user preset; an unknown name
    // fails the first half of the test.
    const bool userPreset = FindPreset(FSettings.PresetName, &builtIn) && !builtIn;
    FDelete->setEnabled(userPreset);
    // A preset holds the preamp and the bands but no subbands, so there is nothing fitting to save
    // from the advanced view.
    FSave->setEnabled(!FSettings.Advanced);
    FShowing = wasShowing;
}

void TEqualizerWindow::ShowReadout(const QString &what, double db)
{
    FReadout->setText(QStringLiteral("%1  %2").arg(what, DbText(db)));
}

// Redrawing comes first, so whoever receives the signal finds the controls already matching the
// settings, and FShowing back at its earlier value.
void TEqualizerWindow::Changed()
{
    // The preset box and the buttons follow the settings; the sliders already do.
    ShowSettings();
    emit SettingsChanged(FSettings);
}

void TEqualizerWindow::PresetChosen(int index)
{
    if (FShowing || index < 0)
        return;
    ChoosePreset(FPresetBox->itemText(index));
}

bool TEqualizerWindow::ChoosePreset(const QString &name)
{
    const TEqualizerPreset *preset = FindPreset(name);
    if (!preset)
        return false;
    // The preset pointer is last used before Changed(), because a receiver of its signal may
    // replace the user's list and leave the pointer dangling.
    FSettings.Apply(*preset);
    FReadout->setText(tr("Preset %1").arg(preset->Name));
    Changed();
    return true;
}

bool TEqualizerWindow::SavePreset(const QString &rawName)
{
    // Outer spaces don't count, so "  Rock " is saved as "Rock" and a name of spaces alone is
    // refused like an empty one, without a notice.
    const QString name = rawName.trimmed();
    if (name.isEmpty() || FSettings.Advanced)
        return false;
    bool builtIn = false;
    // Because built-in names are compared without regard to case, a new name that differs from one
    // only in capitals is refused as well.
    if (FindPreset(name, &builtIn) && builtIn) {
        ShowNotice(tr("\"%1\" is a built-in preset; choose another name.").arg(name));
        return false;
    }
    const TEqualizerPreset preset{name, FSettings.PreampDb, FSettings.BandsDb};
    auto same = std::find_if(FUserPresets.begin(), FUserPresets.end(),
                             [&](const TEqualizerPreset &p) { return p.Name == name; });
    // A preset of the same name is overwritten in place and keeps its position in the list; a new
    // one goes to the end.
    if (same != FUserPresets.end())
        *same = preset;
    else
        FUserPresets.append(preset);
    // Naming the preset before Changed() lets the redraw select the new entry and enable Delete.
    // The list is announced before the settings that refer to it.
    FSettings.PresetName = name;
    FillPresetBox();
    FReadout->setText(tr("Saved preset %1").arg(name));
    emit UserPresetsChanged(FUserPresets);
    Changed();
    return true;
}

bool TEqualizerWindow::DeletePreset(const QString &name)
{
    // Only the user's list is searched, so a built-in name removes nothing and returns false.
    // Every entry with exactly this name goes.
    const auto removed = FUserPresets.removeIf([&](const TEqualizerPreset &p) { return p.Name == name; });
    if (removed == 0)
        return false;
    if (FSettings.PresetName == name)
        FSettings.PresetName.clear();
    FillPresetBox();
    FReadout->setText(tr("Deleted preset %1").arg(name));
    emit UserPresetsChanged(FUserPresets);
    Changed();
    return true;
}

void TEqualizerWindow::SaveClicked()
{
    const QString suggestion =
        FSettings.PresetName.isEmpty() ? tr("My preset") : FSettings.PresetName;
    // A cancelled question gives an empty name, which SavePreset() turns down, so cancelling needs
    // no check here.
    const QString name = OnAskPresetName
                             ? OnAskPresetName(suggestion)
                             : QInputDialog::getText(this, tr("Save preset"), tr("Preset name:"),
                                                     QLineEdit::Normal, suggestion);
    SavePreset(name);
}

void TEqualizerWindow::DeleteClicked()
{
    DeletePreset(FSettings.PresetName);
}

// Relies on the first built-in preset being the flat one. The subbands are zeroed separately, and
// the view flag is kept aside across Apply() so that a reset does not switch pages.
void TEqualizerWindow::Reset()
{
    const bool advanced = FSettings.Advanced;
    FSettings.Apply(BuiltInEqualizerPresets().front());
    FSettings.SubbandsDb = {};
    FSettings.Advanced = advanced;
    FReadout->setText(tr("Flat"));
    Changed();
}

void TEqualizerWindow::AdvancedToggled(bool on)
{
    if (FShowing || on == FSettings.Advanced)
        return;
    // Subbands are worked out only on the way in, from the bands, so earlier subband edits are
    // overwritten each time the view is opened. On the way out the bands are left alone and take
    // over as they were.
    if (on)
        FSettings.SubbandsDb = SubbandCurveFromBands(FSettings.BandsDb, FSampleRate);
    FSettings.Advanced = on;
    Changed();
}
