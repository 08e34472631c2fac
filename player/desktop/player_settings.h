// TPlayerSettings: what the player remembers between runs.
//
// The folder the open dialog last chose a file in, the volume, the window's place, the
// stay-on-top switch ("Topfix") and whether the time shows as remaining. They live in
// the user's configuration folder (orvaneplayer/orvaneplayer.ini under
// $XDG_CONFIG_HOME, normally ~/.config), an INI file written at once on every change.
// When that name is taken by something other than a regular file (a FIFO, a device),
// which could block the first read for ever, the file is left alone: the player says so
// on stderr and starts with the defaults, keeping changes for this run only.
#ifndef ORVANE_PLAYER_SETTINGS_H
#define ORVANE_PLAYER_SETTINGS_H

#include <QPoint>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class QSettings;

class TPlayerSettings {
public:
    TPlayerSettings();
    ~TPlayerSettings();
    TPlayerSettings(const TPlayerSettings &) = delete;
    TPlayerSettings &operator=(const TPlayerSettings &) = delete;

    static constexpr int kDefaultVolume = 100; // percent

    QString LastFolder() const;
    void SetLastFolder(const QString &folder);
    // Percent, 0 to 100; kDefaultVolume when never set.
    int Volume() const;
    void SetVolume(int percent);
    // The window's top-left corner on the screen, when one was stored.
    std::optional<QPoint> WindowPosition() const;
    void SetWindowPosition(const QPoint &position);
    bool Topfix() const;
    void SetTopfix(bool onTop);
    bool RemainingTime() const;
    void SetRemainingTime(bool remaining);
    // The spectrum in the main window (on unless turned off).
    bool SpectrumOn() const;
    void SetSpectrumOn(bool on);

    bool Muted() const;
    void SetMuted(bool muted);
    // Whether a window (the playlist, the equaliser) was shown, and its place and size.
    bool WindowShown(const QString &window) const;
    void SetWindowShown(const QString &window, bool shown);
    QByteArray WindowGeometry(const QString &window) const;
    void SetWindowGeometry(const QString &window, const QByteArray &geometry);

    // The store itself, for the parts that keep groups of their own (the queue, the
    // equaliser, ReplayGain); null when the file was not usable.
    QSettings *Store() const { return FStore; }

    // The file the settings are kept in.
    QString FileName() const;
    static QString DefaultFileName();
    // False when the file was not usable and the settings live only for this run.
    bool Kept() const { return FStore != nullptr; }

private:
    QVariant Value(const QString &key, const QVariant &otherwise = {}) const;
    void Keep(const QString &key, const QVariant &value);

    QString FFileName;
    QSettings *FStore = nullptr;
    QVariantMap FUnkept;
};

#endif
