// TPlaylistWindow: the play queue as a list the user sees and edits, in the player's skin.
//
// One line per entry: its number, "Artist - Title" (or the file's name) and its length.
// The current entry is drawn in the highlight colour, entries that cannot be played in
// grey. Several entries can be selected; they are reordered by dragging them or with
// Alt+Up/Alt+Down, removed with Delete, and Enter or a double click asks for one to be
// played (PlayRequested; the owner decides). Files and folders dropped on the window are
// added where they are dropped; playlist files among them add their entries.
//
// Adding runs off the GUI thread: folders are walked by a TFolderScanner, and the files'
// availability is looked up and playlist files are read by a worker. Meanwhile the
// status line shows the progress and a Cancel button stops it (nothing of a cancelled
// addition is added). Requests made while one runs wait their turn. Loading a playlist
// file replaces the queue; saving writes M3U, M3U8 or PLS after the name's extension
// (M3U8 when it has none) on a worker. Entries that cannot be played are kept and saved;
// a playlist that cannot be read or written is told of in a notice, never fatal.
//
// Every change goes through the model (TPlaylistModel), repeat and shuffle too: the
// window shows the model's RepeatChanged/ShuffleChanged, whoever set them.
#ifndef ORVANE_PLAYLIST_WINDOW_H
#define ORVANE_PLAYLIST_WINDOW_H

#include "playlist_entry.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMimeData;
class QListView;
class QProgressBar;
class QPushButton;
class QToolButton;
class TFolderScanner;
class TPlaylistModel;
enum class TRepeatMode;

// The file dialogs the window opens.
enum class TPlaylistDialog { AddFiles, AddFolder, LoadPlaylist, SavePlaylist };

class TPlaylistWindow : public QWidget {
    Q_OBJECT

public:
    explicit TPlaylistWindow(TPlaylistModel *model, QWidget *parent = nullptr);
    ~TPlaylistWindow() override;

    TPlaylistModel *Model() const { return FModel; }
    QListView *View() const { return FView; }

    // Takes the place of a file dialog: given which one and the folder it would start in,
    // it returns the chosen paths (one for a folder or a playlist to load or save), or
    // none for a cancel.
    std::function<QStringList(TPlaylistDialog dialog, const QString &startFolder)> OnFileDialog;

    // The window's commands (its buttons, context menu and shortcuts).
    void AddFiles();
    void AddFolder();
    void LoadPlaylist();
    void SavePlaylist();
    void RemoveSelected();
    void Clear();
    void CycleRepeat();
    void ToggleShuffle();

    // Adds files, folders and playlist files before `row` (-1: at the end), off the GUI
    // thread.
    void AddPaths(const QStringList &paths, int row = -1);
    // Adds what was dropped on the main window at the end, as a drop on the list does;
    // once it is in, DroppedAdded gives the row of the first entry added.
    void AddDropped(const QStringList &paths);
    // Replaces the queue with a playlist file's entries; saves the queue into one.
    void LoadPlaylistFile(const QString &file);
    void SavePlaylistFile(const QString &file);
    // Stops the running addition and drops those waiting.
    void Cancel();
    // Something is being added, loaded or saved.
    bool Busy() const;

    QList<int> SelectedRows() const;
    void SelectRows(const QList<int> &rows);
    // Moves the rows, in their order, so that they stand before the row that is now at
    // `before` (0..count). False when nothing moved.
    bool MoveRows(const QList<int> &rows, int before);
    // Moves each selected row one step up (-1) or down (+1), as far as there is room.
    bool MoveSelected(int direction);

    // The actions behind the buttons and the context menu, by name: "addFiles",
    // "addFolder", "remove", "clear", "load", "save", "repeat", "shuffle".
    QAction *Action(const QString &name) const;
    QString StatusText() const;

    // The MIME type of rows dragged within a window.
    static const char *const kRowsMimeType;

signals:
    void PlayRequested(int row);
    // What AddDropped was given is in the queue from `row` on.
    void DroppedAdded(int row);
    // Busy() changed.
    void BusyChanged(bool busy);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    struct TRequest {
        QStringList Paths;
        int Row = -1;
        bool Replace = false;   // a playlist loaded: the queue is replaced
        bool OnlyMusic = false; // dropped: other files are left out
        bool Tell = false;      // dropped on the main window: DroppedAdded follows
    };
    friend class TPlaylistView;

    QAction *MakeAction(const QString &name, const QString &text, const QKeySequence &key,
                        const QString &toolTip, void (TPlaylistWindow::*slot)());
    QStringList AskFiles(TPlaylistDialog dialog);
    void StartNext();
    void ScanFinished(const QStringList &files, bool cancelled);
    void EntriesBuilt(const QList<TPlaylistEntry> &entries, const QStringList &problems);
    void SetBusy(bool busy);
    void ShowRepeat(TRepeatMode mode);
    void ShowShuffle(bool on);
    void RefreshStatus();
    bool HandleDrop(const QMimeData *mime, int row);

    TPlaylistModel *FModel;
    QListView *FView;
    TFolderScanner *FScanner;
    QList<TRequest> FWaiting;
    TRequest FRunning;
    bool FHasRunning = false;
    int FSaving = 0; // writes under way
    bool FBusy = false;
    std::shared_ptr<std::atomic_bool> FStopBuild; // the running worker's cancel flag
    QString FLastFolder;
    QLabel *FStatus;
    QProgressBar *FProgress;
    QPushButton *FCancel;
    QList<QAction *> FActions;
};

#endif
