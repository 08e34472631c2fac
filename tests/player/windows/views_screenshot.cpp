// Renders the music views into PNG files for a look at them; not a test.
// Usage: views_screenshot FOLDER (runs offscreen when there is no display).
#include "equalizer_window.h"
#include "playlist_model.h"
#include "playlist_window.h"
#include "frequency_bars_view.h"
#include "volume_slider.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QFile>
#include <QListView>
#include <QPixmap>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Saves the widget three times enlarged too, for the small ones.
void Save(QWidget &widget, const QString &folder, const QString &name, int zoom = 1)
{
    // grab() paints the widget into a pixmap even if it was never shown, so the spectrum and the
    // volume slider below need no show().
    QPixmap picture = widget.grab();
    // Fast scaling copies the nearest pixel instead of blending, so at zoom 4 each pixel becomes a
    // sharp 4 by 4 block.
    if (zoom > 1)
        picture = picture.scaled(picture.size() * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    // A failed save is only reported; the remaining pictures are still attempted and main still
    // returns 0.
    if (!picture.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before the QApplication, which picks its platform while it is constructed. A
    // QT_QPA_PLATFORM set by the caller is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);

    // Eight entries: tags on most, one file missing, the fourth playing, two selected.
    QTemporaryDir music;
    struct Song {
        const char *File;
        const char *Artist;
        const char *Title;
        qint64 LengthMs;
    };
    // The lengths are in milliseconds and vary in scale: 3725000 is 1:02:05, past an hour, and
    // 245900 is 4:05.9, not a whole second.
    const Song songs[] = {
        {"01 intro.mp3", "Orvane", "Intro", 62000},
        {"02 blue.mp3", "Ærø Ensemble", "Blå time", 245900},
        {"03.mp3", "", "", -1},
        {"04 night.mp3", "Kyō", "夜の歌 (Night Song)", 198000},
        {"05 gone.mp3", "Missing Band", "Not Here Anymore", 180000},
        {"06 long.mp2", "Symphonic", "A Rather Long Title That Does Not Fit The Window At All", 3725000},
        {"07 shorts.mp3", "Quick", "Shorts", 9000},
        {"08 last.mpeg", "Finale", "Last", 301000},
    };
    TPlaylistModel model;
    QList<TPlaylistEntry> entries;
    for (const Song &song : songs) {
        const QString path = QDir(music.path()).filePath(QString::fromUtf8(song.File));
        // Three bytes are enough to make the file exist. The name with "gone" in it is skipped, so
        // that entry points to a path with nothing there.
        if (!QString::fromUtf8(song.File).contains(QStringLiteral("gone"))) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write("ID3");
        }
        TPlaylistEntry entry = TPlaylistEntry::ForLocation(path);
        // Tags and length are set by hand from the table, since the stub files hold none to read.
        entry.Artist = QString::fromUtf8(song.Artist);
        entry.Title = QString::fromUtf8(song.Title);
        entry.LengthMs = song.LengthMs;
        entries.append(entry);
    }
    model.Append(entries);
    // Rows count from 0, so 3 is "04 night.mp3", and the rows 5 and 6 selected below are "06
    // long.mp2" and "07 shorts.mp3".
    model.SetCurrent(3);
    model.SetRepeat(TRepeatMode::All);
    TPlaylistWindow playlist(&model);
    playlist.resize(420, 260);
    playlist.show();
    playlist.SelectRows({5, 6});
    // Lets the pending show, layout and paint events run before the picture is taken.
    app.processEvents();
    Save(playlist, out, QStringLiteral("playlist_window"));
    // Files named after the folder are added as the window adds them (tags and lengths
    // read by its worker), into a list of their own.
    if (argc > 2) {
        TPlaylistModel added;
        TPlaylistWindow adding(&added);
        adding.resize(420, 260);
        adding.show();
        QStringList files;
        // argv[1] is the output folder, so the files start at 2. Relative names are resolved
        // against the current folder.
        for (int i = 2; i < argc; ++i)
            files.append(QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath());
        adding.AddPaths(files);
        QDeadlineTimer deadline(30000);
        // Events must keep running here while the window is busy, in turns of up to 50 ms. After
        // 30 seconds the wait ends and the picture is taken as the window then stands.
        while (adding.Busy() && !deadline.hasExpired())
            app.processEvents(QEventLoop::AllEvents, 50);
        app.processEvents();
        Save(adding, out, QStringLiteral("playlist_window_added"));
    }

    TEqualizerWindow equalizer;
    TEqualizerSettings settings;
    settings.On = true;
    // Index 1 is the second built-in preset, so the list must hold at least two.
    settings.Apply(BuiltInEqualizerPresets().at(1));
    equalizer.SetSettings(settings);
    equalizer.SetUserPresets({{QStringLiteral("Mine"), 0, {1, 2, 3, 4, 5, 4, 3, 2, 1, 0}}});
    equalizer.show();
    app.processEvents();
    Save(equalizer, out, QStringLiteral("equalizer_window"));
    settings.Advanced = true;
    // The sub-band curve is computed from the same band values, so both equalizer pictures start
    // from one setting.
    settings.SubbandsDb = SubbandCurveFromBands(settings.BandsDb, 44100);
    equalizer.SetSettings(settings);
    equalizer.adjustSize();
    app.processEvents();
    Save(equalizer, out, QStringLiteral("equalizer_window_advanced"));

    TSpectrumView spectrum;
    spectrum.resize(120, 16);
    spectrum.SetActive(true);
    std::vector<float> bars(20), peaks(20);
    for (int i = 0; i < 20; ++i) {
        // The sine keeps values within 0.05 to 0.95 and the second factor lowers them towards the
        // right. Bar 2 gives about 0.943 * 0.933 = 0.88; its peak would be 1.03 and is capped at
        // 1.
        bars[size_t(i)] = float(0.5 + 0.45 * std::sin(i * 0.7)) * (1.0f - i / 30.0f);
        peaks[size_t(i)] = std::min(1.0f, bars[size_t(i)] + 0.15f);
    }
    spectrum.SetBars(bars, peaks);
    Save(spectrum, out, QStringLiteral("frequency_bars_view_x4"), 4);

    TVolumeSlider volume;
    volume.resize(72, 12);
    volume.SetVolume(70);
    Save(volume, out, QStringLiteral("volume_slider_x4"), 4);
    volume.SetMuted(true);
    Save(volume, out, QStringLiteral("volume_slider_muted_x4"), 4);
    return 0;
}
