// TFolderScanner: the MPEG audio files under folders, found off the GUI thread.
//
// A scan walks each folder given, and the folders within it, for files named *.mp1,
// *.mp2, *.mp3 or *.mpeg (any case); hidden files and folders are left out. Within a
// folder, files and subfolders go in natural order ("track 2" before "track 10", case
// ignored), each subfolder's files in its place. A folder reached twice (through a
// symbolic link) is walked once. Files named directly are kept whatever their names.
//
// Start() runs the scan on Qt's thread pool and returns at once; Progress() reports the
// files found so far and the folder being read (at most a few times a second); Finished()
// gives the files, or what was found up to a Cancel(). Destroying the scanner cancels a
// running scan and waits for it to stop, which it does within one directory entry.
#ifndef ORVANE_FOLDER_SCAN_H
#define ORVANE_FOLDER_SCAN_H

#include <QFutureWatcher>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class TFolderScanner : public QObject {
    Q_OBJECT

public:
    explicit TFolderScanner(QObject *parent = nullptr);
    ~TFolderScanner() override;

    // Starts a scan of files and folders; a running scan is cancelled first (its
    // Finished() still comes, with cancelled true).
    void Start(const QStringList &paths);
    void Cancel();
    bool IsRunning() const;

    // The scan itself, on the calling thread. `cancelled` is asked before each entry;
    // `progress` gets the count of files found and the folder entered.
    static QStringList Scan(const QStringList &paths, const std::function<bool()> &cancelled,
                            const std::function<void(int, const QString &)> &progress);
    static bool IsAudioFileName(const QString &name);
    // Natural order: runs of digits compare by their value, the rest ignoring case.
    static bool NaturalLess(const QString &a, const QString &b);

signals:
    void Progress(int filesFound, const QString &folder);
    void Finished(const QStringList &files, bool cancelled);

private:
    QFutureWatcher<QStringList> *FWatcher = nullptr;
    std::shared_ptr<std::atomic_bool> FStop; // the running scan's cancel flag
};

#endif
