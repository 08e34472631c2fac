// ReplayGain: the loudness correction a file's tags carry, and the factor it gives.
//
// Where it is read: ID3v2 TXXX frames REPLAYGAIN_TRACK_GAIN, _TRACK_PEAK, _ALBUM_GAIN and
// _ALBUM_PEAK (as foobar2000, mp3gain in ID3 mode and most taggers write them), then the
// APE items of the same names (mp3gain's own place), both through TagLib; then the LAME
// header of the first frame (its "radio" field is the track gain, "audiophile" the album
// gain, the peak as LAME writes it: 1.0 = 2^23). TagLib does not read the LAME header's
// fields, so that part reads the first frame itself. Each value comes from the first
// place that has it. Gains are in dB ("-6.48 dB"), peaks linear (1.0 = full scale).
//
// The factor: off gives 1; track and album use that gain, falling back to the other when
// a file has only one; automatic uses the album gain unless the queue is shuffled. Files
// with neither get the configured default gain. The peak, when known, keeps the factor
// from lifting the loudest sample past full scale (gain * peak <= 1).
//
// Bounds, whatever a tag or the settings say: a gain counts up to +-60 dB; the preamp
// up to +-15 dB; the factor never lifts by more than +24 dB, and by no more than +12 dB
// where no usable peak is known (none, 0, beyond 100, below -100 dBFS, not a number) or
// the peak guard is off: a lift beyond that clips most files. The default gain for
// files without ReplayGain is a cut or at most that +12 dB.
#ifndef ORVANE_REPLAY_GAIN_H
#define ORVANE_REPLAY_GAIN_H

#include <QByteArray>
#include <QString>

#include <optional>

class QSettings;

enum class TReplayGainMode { Off, Track, Album, Auto };

// "off", "track", "album", "auto" as kept in the settings; unknown texts read as Off.
QString ReplayGainModeName(TReplayGainMode mode);
TReplayGainMode ReplayGainModeFromName(const QString &name);

struct TReplayGainInfo {
    std::optional<double> TrackGainDb;
    std::optional<double> TrackPeak;
    std::optional<double> AlbumGainDb;
    std::optional<double> AlbumPeak;

    bool HasGain() const { return TrackGainDb || AlbumGainDb; }
    bool operator==(const TReplayGainInfo &) const = default;
};

struct TReplayGainSettings {
    TReplayGainMode Mode = TReplayGainMode::Off;
    // Added to the gain of files that have one, dB.
    double PreampDb = 0;
    // The gain of files without one, dB.
    double DefaultGainDb = 0;
    bool PreventClipping = true;

    bool operator==(const TReplayGainSettings &) const = default;
};

// The ReplayGain of a file; nothing known when it has none or cannot be read.
TReplayGainInfo ReadReplayGain(const QString &file);
// The LAME header's values in the bytes at a file's start (its ID3v2 tag, if any,
// included).
TReplayGainInfo ReadLameReplayGain(const QByteArray &head);
// A gain ("-6.48 dB", "+1.5", "2,5 dB" is refused) or a peak ("0.98"); nothing when the
// text is no number or out of reason (beyond +-60 dB, a peak below 0 or above 100).
std::optional<double> ParseReplayGainDb(const QString &text);
std::optional<double> ParseReplayGainPeak(const QString &text);

// The bounds above, dB; the usable peaks (1.0 = full scale).
constexpr double kMaxReplayGainBoostDb = 24.0;
constexpr double kMaxUnguardedBoostDb = 12.0;
constexpr double kMaxPreampDb = 15.0;
constexpr double kMinUsablePeak = 1e-5;
constexpr double kMaxUsablePeak = 100.0;

// Whether a peak can guard against clipping (see above).
bool IsUsablePeak(std::optional<double> peak);
// The preamp and the default gain within their bounds (0 for no number).
double BoundedPreampDb(double db);
double BoundedDefaultGainDb(double db);

// The linear factor to play the file at (1.0 = as it is).
double ReplayGainFactor(const TReplayGainInfo &info, const TReplayGainSettings &settings,
                        bool shuffled);
// The engine's scale factor for that (32768 = unity), for a file played alone.
int ReplayGainScaleFactor(const TReplayGainInfo &info, const TReplayGainSettings &settings,
                          bool shuffled);

// The settings in the settings' current group ("ReplayGain/...").
void SaveReplayGainSettings(QSettings &store, const TReplayGainSettings &settings);
TReplayGainSettings LoadReplayGainSettings(QSettings &store);

#endif
