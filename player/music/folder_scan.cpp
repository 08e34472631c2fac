/*
 * Collects audio files from given files and folders by a depth-first walk, either on the calling
 * thread or on Qt's thread pool. Start() wraps Scan() in a future with its own watcher and stop
 * flag; the walk polls the flag, and the watcher brings progress and result back as signals.
 * FWatcher and FStop refer to the latest scan only, while cancelled scans live on as child
 * watchers until they finish. Start(), Cancel() and IsRunning() use these two without a lock, so
 * they belong on the scanner's own thread.
 */
#include "folder_scan.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QSet>
#include <QtConcurrent>

#include <algorithm>

namespace {

// The state of one scan. It holds references to the caller's functions, so it must not outlive the
// call to Scan().
struct TWalk {
    const std::function<bool()> &Cancelled;
    const std::function<void(int, const QString &)> &Progress;
    QStringList Files;
    QSet<QString> Visited; // canonical paths of the folders walked

    void Folder(const QString &path)
    {
        // Resolves symbolic links, so a link back to a parent folder ends here instead of
        // recursing without end. The result is empty for a path that does not exist.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (canonical.isEmpty() || Visited.contains(canonical))
            return;
        Visited.insert(canonical);
        if (Progress)
            Progress(int(Files.size()), path);
        QFileInfoList entries = QDir(path).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable);
        std::sort(entries.begin(), entries.end(), [](const QFileInfo &a, const QFileInfo &b) {
            return TFolderScanner::NaturalLess(a.fileName(), b.fileName());
        });
        for (const QFileInfo &entry : entries) {
            // Leaves this level only; each enclosing folder asks again before its next entry,
            // which works because the flag is never cleared. Files found so far are kept.
            if (Cancelled && Cancelled())
                return;
            if (entry.isDir())
                Folder(entry.absoluteFilePath());
            else if (TFolderScanner::IsAudioFileName(entry.fileName()))
                Files.append(entry.absoluteFilePath());
        }
    }
};

} // namespace

TFolderScanner::TFolderScanner(QObject *parent) : QObject(parent) {}

TFolderScanner::~TFolderScanner()
{
    // Every scan still running stops within one directory entry.
    if (FStop)
        FStop->store(true);
    // Finds replaced scans as well as the latest, since each watcher is a child of the scanner.
    // Cutting the connection first keeps their ends from emitting signals while the scanner is
    // being destroyed.
    for (auto *watcher : findChildren<QFutureWatcher<QStringList> *>()) {
        watcher->disconnect(this);
        watcher->waitForFinished();
    }
}

bool TFolderScanner::IsAudioFileName(const QString &name)
{
    // Only the part after the last dot counts: "Song.MP3" passes, "song.mp3.txt" does not.
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QStringLiteral("mp1") || suffix == QStringLiteral("mp2")
           || suffix == QStringLiteral("mp3") || suffix == QStringLiteral("mpeg");
}

// Walks both names in step. For "track 2" and "track 10" the texts match up to the digits, then
// the runs "2" and "10" differ in length, so the first is less. Runs are never converted to
// integers, so long ones cannot overflow.
bool TFolderScanner::NaturalLess(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // By value: without leading zeros, the longer run is the larger.
            QStringView da = QStringView(a).mid(i, ei - i), db = QStringView(b).mid(j, ej - j);
            // One digit always stays, so "000" is compared as "0".
            while (da.size() > 1 && da.front() == QLatin1Char('0'))
                da = da.mid(1);
            while (db.size() > 1 && db.front() == QLatin1Char('0'))
                db = db.mid(1);
            if (da.size() != db.size())
                return da.size() < db.size();
            if (const int order = da.compare(db); order != 0)
                return order < 0;
            // Equal values may have runs of different lengths, as "07" and "7", so each index
            // moves past its own run.
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j))
        return a.size() - i < b.size() - j;
    return a < b; // equal but for case or leading zeros: a fixed order still
}

QStringList TFolderScanner::Scan(const QStringList &paths, const std::function<bool()> &cancelled,
                                 const std::function<void(int, const QString &)> &progress)
{
    // One walk serves every path, so a folder given twice, or lying within another one given, is
    // walked once. Files are not checked this way: one named directly and also found in a folder
    // is listed twice.
    TWalk walk{cancelled, progress, {}, {}};
    for (const QString &path : paths) {
        if (cancelled && cancelled())
            break;
        const QFileInfo info(path);
        // Paths that do not exist are passed over silently.
        if (info.isDir())
            walk.Folder(info.absoluteFilePath());
        else if (info.exists())
            walk.Files.append(info.absoluteFilePath());
    }
    return walk.Files;
}

void TFolderScanner::Start(const QStringList &paths)
{
    Cancel();
    // A cancelled scan still reports its end, with what it found; the new one runs
    // beside it meanwhile.
    auto *watcher = new QFutureWatcher<QStringList>(this);
    // Shared by the scanner, the running scan and the finish handler, so the flag stays valid
    // after FStop has moved on to a newer scan.
    auto stop = std::make_shared<std::atomic_bool>(false);
    FWatcher = watcher;
    FStop = stop;
    connect(watcher, &QFutureWatcherBase::progressValueChanged, this, [this, watcher](int found) {
        emit Progress(found, watcher->progressText());
    });
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, stop] {
        const QStringList files = watcher->future().resultCount() > 0 ? watcher->result() : QStringList();
        // A replaced scan must not clear these, or the newer one could no longer be cancelled.
        if (FWatcher == watcher) {
            FWatcher = nullptr;
            FStop.reset();
        }
        watcher->deleteLater();
        // The flag is read at delivery, so a cancel arriving after the walk has ended still
        // reports true, with the full list.
        emit Finished(files, stop->load());
    });
    // Set after the connections, so that even a scan ending at once is reported.
    watcher->setFuture(QtConcurrent::run([paths, stop](QPromise<QStringList> &promise) {
        promise.setProgressRange(0, INT_MAX);
        promise.addResult(Scan(
            paths, [&stop] { return stop->load(); },
            [&promise](int found, const QString &folder) { promise.setProgressValueAndText(found, folder); }));
    }));
}

// Does not wait. IsRunning() is false from here on, though the old scan may still be stopping and
// its Finished() is yet to come.
void TFolderScanner::Cancel()
{
    if (FStop)
        FStop->store(true);
    FWatcher = nullptr;
    FStop.reset();
}

bool TFolderScanner::IsRunning() const
{
    return FWatcher != nullptr && FWatcher->isRunning();
}
