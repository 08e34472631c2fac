// TTrackFactsReader: the tags and ReplayGain of the file being opened, read off the GUI
// thread.
//
// Reading tags opens and reads the file (TagLib reads every ID3v2 tag at its start,
// pictures included), which on a slow disk, a network folder or a hostile file takes
// long enough to freeze the window. Read() hands the work to a thread of its own and
// waits for it at most WaitMs: an ordinary file has its tags by then (a few ms), so the
// player shows them and sets its gain before the first frame. Past that, Read() returns
// nothing and the player goes on (the file plays with the gain for files without
// ReplayGain, and shows its name); the facts follow in Late() with the serial they were
// asked for, so that facts of a file no longer open can be told apart and dropped.
#ifndef ORVANE_TRACK_FACTS_READER_H
#define ORVANE_TRACK_FACTS_READER_H

#include "replay_gain.h"
#include "track_tags.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

struct TTrackFacts {
    TTrackTags Tags;
    TReplayGainInfo Gain;
};

class TTrackFactsReader : public QObject {
    Q_OBJECT

public:
    explicit TTrackFactsReader(QObject *parent = nullptr);
    ~TTrackFactsReader() override;

    // Starts reading File's facts and waits for them up to WaitMs (ms).
    std::optional<TTrackFacts> Read(const QString &file, int serial, int waitMs);

    // What is read (ReadTrackTags and ReadReplayGain); a test puts a slow reader here.
    // Runs on the worker thread.
    std::function<TTrackFacts(const QString &file)> ReadFacts;

    // How long Read() waits, ms: short enough not to be seen as a stall, long enough for
    // a file on a local disk with a cover picture.
    static constexpr int kWaitMs = 150;

signals:
    // The facts of a Read() that did not wait for them.
    void Late(int serial, const TTrackFacts &facts);

private:
    struct TShared;
    std::shared_ptr<TShared> FShared;
    QThreadPool FPool;
};

#endif
