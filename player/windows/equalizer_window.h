// TEqualizerWindow: the equaliser's controls - on/off, preamp, the ten bands, presets -
// and the advanced view with the engine's 32 subbands, in the player's skin.
//
// The sliders work in tenths of a dB over +-kEqualizerRangeDb; a key press moves a slider
// half a dB, Page Up/Down 3 dB. Every change the user makes (a slider while it moves, a
// preset, on/off, reset, the advanced view) emits SettingsChanged with the whole
// settings; SetSettings, SetSampleRate and SetUserPresets only show what they are given
// and emit nothing.
//
// Presets: the built-in ones of equalizer.h, then the user's own. Choosing one applies it
// (TEqualizerSettings::Apply). Moving a slider afterwards leaves no preset chosen. "Save"
// keeps the current bands and preamp under a name asked for (a user preset of the same
// name is replaced; the built-ins' names are refused); "Delete" removes the chosen user
// preset. Either emits UserPresetsChanged with the whole list.
//
// The advanced view sets the subbands directly. Switching to it starts the subbands from
// the curve the bands make at the current sampling rate, so what is heard does not jump.
#ifndef ORVANE_EQUALIZER_WINDOW_H
#define ORVANE_EQUALIZER_WINDOW_H

#include "equalizer.h"

#include <QList>
#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;

class TEqualizerWindow : public QWidget {
    Q_OBJECT

public:
    explicit TEqualizerWindow(QWidget *parent = nullptr);

    void SetSettings(const TEqualizerSettings &settings);
    const TEqualizerSettings &Settings() const { return FSettings; }
    void SetSampleRate(int hz);
    int SampleRate() const { return FSampleRate; }
    void SetUserPresets(const QList<TEqualizerPreset> &presets);
    const QList<TEqualizerPreset> &UserPresets() const { return FUserPresets; }

    // Asks the user for a preset's name (the suggestion preselected); empty for cancel.
    // A test or another front end replaces the input box here.
    std::function<QString(const QString &suggestion)> OnAskPresetName;

    // The controls, for tests and for the keyboard order.
    QCheckBox *OnBox() const { return FOn; }
    QCheckBox *AdvancedBox() const { return FAdvanced; }
    QSlider *PreampSlider() const { return FPreamp; }
    QSlider *BandSlider(int band) const { return FBands.at(size_t(band)); }
    QSlider *SubbandSlider(int subband) const { return FSubbands.at(size_t(subband)); }
    QLabel *SubbandLabel(int subband) const { return FSubbandLabels.at(size_t(subband)); }
    QComboBox *PresetBox() const { return FPresetBox; }
    QPushButton *SaveButton() const { return FSave; }
    QPushButton *DeleteButton() const { return FDelete; }
    QPushButton *ResetButton() const { return FReset; }

    // Slider positions are tenths of a dB.
    static int SliderValue(double db);
    static double SliderDb(int value);
    // The subband's centre at a sampling rate, as its label shows it ("0.3", "1.0", "11"
    // kHz).
    static QString SubbandLabelText(int subband, int sampleRate);

    // Chooses the preset named so (built-in or user), as the preset box does.
    bool ChoosePreset(const QString &name);
    // Saves the current bands and preamp as a user preset named so; false when refused.
    bool SavePreset(const QString &name);
    // Deletes the user preset named so; false when there is none.
    bool DeletePreset(const QString &name);
    void Reset();

signals:
    void SettingsChanged(const TEqualizerSettings &settings);
    void UserPresetsChanged(const QList<TEqualizerPreset> &presets);

private:
    QSlider *MakeSlider(QWidget *parent, const QString &toolTip);
    void ShowSettings();
    void FillPresetBox();
    void ShowSubbandLabels();
    void ShowReadout(const QString &what, double db);
    void Changed();
    void PresetChosen(int index);
    void SaveClicked();
    void DeleteClicked();
    void AdvancedToggled(bool on);
    const TEqualizerPreset *FindPreset(const QString &name, bool *builtIn = nullptr) const;

    TEqualizerSettings FSettings;
    QList<TEqualizerPreset> FUserPresets;
    int FSampleRate = 44100;
    bool FShowing = false; // the controls are being set from FSettings: no signals

    QCheckBox *FOn;
    QCheckBox *FAdvanced;
    QComboBox *FPresetBox;
    QPushButton *FSave;
    QPushButton *FDelete;
    QPushButton *FReset;
    QSlider *FPreamp;
    std::array<QSlider *, kEqualizerBandCount> FBands{};
    std::array<QSlider *, kEngineSubbandCount> FSubbands{};
    std::array<QLabel *, kEngineSubbandCount> FSubbandLabels{};
    QStackedWidget *FPages;
    QLabel *FReadout;
};

#endif
