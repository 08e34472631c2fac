/*
 * Turns user requests into changes of the playlist model and shows the result in a list with
 * buttons and a status line. Requests to add files, add folders or load a playlist queue up in
 * FWaiting and run one at a time: StartNext takes one, the scanner expands its paths, ScanFinished
 * starts a worker that builds the entries, and EntriesBuilt puts them into the model and starts
 * the next. Saving runs beside that queue on a snapshot of the entries. Workers get their input by
 * value, so the model and widgets are touched only on the GUI thread. FHasRunning, FWaiting and
 * FSaving decide what counts as busy, so they are updated before SetBusy and RefreshStatus are
 * called.
 */
#include "playlist_window.h"

#include "track_tags.h"

#include "exception_guard.h"
#include "folder_scan.h"
#include "picture_controls.h"
#include "playlist_file.h"
#include "playlist_model.h"
#include "time_display.h"
#include "view_skin.h"

#include <QAction>
#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

// The format is written by TPlaylistRows::mimeData and read by DraggedRows; both must agree on the
// payload layout.
const char *const TPlaylistWindow::kRowsMimeType = "application/x-orvane-playlist-rows";

namespace {

const char *const kAudioFilter = "MPEG audio (*.mp1 *.mp2 *.mp3 *.mpeg)";
const char *const kPlaylistFilter = "Playlists (*.m3u *.m3u8 *.pls)";

// What the worker hands back: the entries, and the playlist files it could not read.
struct TBuilt {
    // In the order of the input files, with a playlist file's entries standing in that file's
    // place.
    QList<TPlaylistEntry> Entries;
    // One "file name: error" text per unreadable playlist file. The other files still give
    // entries, so both lists can be filled at once.
    QStringList Problems;
};

// Runs on the thread pool: looks up each file (a playlist file gives its entries).
TBuilt BuildEntries(const QStringList &files, const std::shared_ptr<std::atomic_bool> &stop)
{
    // The stop flag is looked at once per file, so a cancel takes effect after the file in hand is
    // done. The empty result returned then is dropped by the finished handler in ScanFinished.
    // Nothing here touches the window, which may be gone before the worker ends.
    TBuilt built;
    for (const QString &file : files) {
        if (stop->load())
            return {};
        if (IsPlaylistFile(file)) {
            // Entries from a playlist file are appended as ReadPlaylistFile gives them; the tag
            // lookup below is done only for files named directly.
            TPlaylistReadResult read = ReadPlaylistFile(file);
            if (read.Ok())
                built.Entries.append(read.Entries);
            else
                built.Problems.append(QStringLiteral("%1: %2").arg(QFileInfo(file).fileName(), read.Error));
        } else {
            TPlaylistEntry entry = TPlaylistEntry::ForLocation(file);
            // The tags and length show as soon as the file is in (the engine's exact
            // length replaces the estimate once the file plays).
            if (entry.Available) {
                // Skipped for an unavailable file, which keeps whatever title and length
                // ForLocation set.
                const TTrackTags tags = ReadTrackTags(file, true);
                entry.Title = tags.Title;
                entry.Artist = tags.Artist;
                entry.LengthMs = tags.LengthMs;
            }
            built.Entries.append(entry);
        }
    }
    return built;
}

// The rows as the list shows them: draggable, with the reason in the tooltip of an entry
// that cannot be played.
class TPlaylistRows : public QIdentityProxyModel {
public:
    // The window pointer serves as an identity number in the drag payload; it is not dereferenced
    // here.
    TPlaylistRows(QObject *window, QObject *parent) : QIdentityProxyModel(parent), FWindow(window) {}

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // The invalid index stands for the space outside the rows. Drops are enabled there and
        // drags on the rows, so the base flags do not offer a drop onto a row through this class.
        Qt::ItemFlags flags = QIdentityProxyModel::flags(index);
        return index.isValid() ? flags | Qt::ItemIsDragEnabled : flags | Qt::ItemIsDropEnabled;
    }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    QStringList mimeTypes() const override
    {
        // The row format is for moves within one list, the URL list for files coming from
        // elsewhere. A drag that starts here carries the row format alone.
        return {QString::fromLatin1(TPlaylistWindow::kRowsMimeType), QStringLiteral("text/uri-list")};
    }
    // "<window>;<row>,<row>,...": rows are dropped only on the window they came from.
    QMimeData *mimeData(const QModelIndexList &indexes) const override
    {
        // Selection order is arbitrary, so the rows are sorted and made unique first. Selecting
        // row 3 and then row 1 gives a payload ending in ";1,3".
        QList<int> rows;
        for (const QModelIndex &index : indexes)
            rows.append(index.row());
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        QByteArray payload = QByteArray::number(quintptr(FWindow)) + ';';
        for (int i = 0; i < rows.size(); ++i)
            payload += (i ? "," : "") + QByteArray::number(rows[i]);
        auto *mime = new QMimeData;
        mime->setData(QString::fromLatin1(TPlaylistWindow::kRowsMimeType), payload);
        return mime;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The added text is for entries that are unavailable without a recorded problem; other
        // tooltips come from the source model. The inner data calls use other roles, so they pass
        // through this method once more without recursing further.
        if (role == Qt::ToolTipRole && index.isValid()
            && index.data(TPlaylistModel::ProblemRole).toString().isEmpty()
            && !index.data(TPlaylistModel::AvailableRole).toBool())
            return QCoreApplication::translate("TPlaylistWindow", "%1\n(cannot be played)")
                .arg(index.data(TPlaylistModel::LocationRole).toString());
        return QIdentityProxyModel::data(index, role);
    }

private:
    QObject *FWindow;
};

// The rows carried by a drag from `window`, or none.
QList<int> DraggedRows(const QMimeData *mime, const QObject *window)
{
    // A missing format gives an empty array, hence no separator and no rows. A payload from
    // another playlist window has a different number before the semicolon and is refused too,
    // since its row numbers would mean nothing in this list.
    const QByteArray payload = mime->data(QString::fromLatin1(TPlaylistWindow::kRowsMimeType));
    const int split = payload.indexOf(';');
    if (split < 0 || payload.left(split) != QByteArray::number(quintptr(window)))
        return {};
    QList<int> rows;
    for (const QByteArray &part : payload.mid(split + 1).split(',')) {
        bool ok = false;
        // Parts that are not numbers are skipped, so a payload with nothing after the semicolon
        // gives an empty list. The numbers are not checked against the row count here; MoveRows
        // does that.
        const int row = part.toInt(&ok);
        if (ok)
            rows.append(row);
    }
    return rows;
}

// The local files and folders among dropped URLs (what they are is looked at by the
// scan, off the GUI thread).
QStringList DroppedPaths(const QMimeData *mime)
{
    QStringList paths;
    for (const QUrl &url : mime->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

// Whether a file found by a scan of dropped items belongs in the queue: dropped files
// that are neither MPEG audio nor playlists are left out (folders give audio files only).
bool IsMusicOrPlaylist(const QString &file)
{
    // ScanFinished applies this only to requests marked OnlyMusic. Files chosen through the Add
    // dialog are not filtered, so a file with an unusual extension can still be added there.
    return TFolderScanner::IsAudioFileName(QFileInfo(file).fileName()) || IsPlaylistFile(file);
}

// One line: number, name, length.
class TPlaylistDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The height depends on the font alone and not on the entry, which is what
        // setUniformItemSizes in the view relies on.
        return {100, option.fontMetrics.height() + 2};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The row is laid out from both ends: the number column on the left, the length on the
        // right, and the name elided to fit what remains. The background is filled first because
        // the base class paint is not called.
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(r, selected ? ViewSkin::kSelection : QColor(Qt::black));
        const bool current = index.data(TPlaylistModel::CurrentRole).toBool();
        const bool available = index.data(TPlaylistModel::AvailableRole).toBool();
        QColor ink = available ? ViewSkin::kText : ViewSkin::kUnavailable;
        // The current entry's colour wins over the unavailable one, so an entry that is both shows
        // as current.
        if (current)
            ink = ViewSkin::kHighlight;
        QFont font = option.font;
        font.setBold(current);
        painter->setFont(font);
        // Taken after the bold setting, because bold text is wider. Measuring with the plain font
        // would let the current row's name run into its length.
        const QFontMetrics metrics(font);

        const int rows = index.model()->rowCount();
        // The column is as wide as the row count has digits, so all names start at the same place
        // within rows of the same font. With 120 rows the width is that of "000. ", and row 7 is
        // right-aligned in it.
        const int numberWidth = metrics.horizontalAdvance(QString(QString::number(rows).size(), QLatin1Char('0'))
                                                          + QStringLiteral(". "));
        const qint64 lengthMs = index.data(TPlaylistModel::LengthMsRole).toLongLong();
        // A negative length means unknown and gives an empty text of zero width, leaving the name
        // more room.
        const QString length = lengthMs >= 0 ? TTimeDisplay::TimeText(lengthMs) : QString();
        const int lengthWidth = metrics.horizontalAdvance(length);
        const QRect text = r.adjusted(3, 0, -3, 0);

        painter->setPen(current ? ink : ViewSkin::kDim);
        painter->drawText(QRect(text.left(), text.top(), numberWidth, text.height()),
                          Qt::AlignRight | Qt::AlignVCenter,
                          QStringLiteral("%1. ").arg(index.row() + 1));
        painter->setPen(ink);
        // The 6 pixels keep a gap between the elided name and the length.
        const QRect nameRect(text.left() + numberWidth, text.top(),
                             text.width() - numberWidth - lengthWidth - 6, text.height());
        painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                             nameRect.width()));
        painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter, length);
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(ViewSkin::kDim, 1, Qt::DotLine));
            // A one pixel outline is drawn one pixel beyond the rectangle's width and height, so
            // it is shrunk to stay inside the row and not leave dots on its neighbours.
            painter->drawRect(r.adjusted(0, 0, -1, -1));
        }
    }
};

} // namespace

// The list: Enter, Delete and Alt+arrows, dragging rows within it, dropping files on it.
class TPlaylistView : public QListView {
public:
    explicit TPlaylistView(TPlaylistWindow *window) : QListView(window), FWindow(window)
    {
        setSelectionMode(ExtendedSelection);
        setEditTriggers(NoEditTriggers);
        setUniformItemSizes(true);
        setDragEnabled(true);
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
        setDragDropMode(DragDrop);
        setDropIndicatorShown(false); // drawn here, as a line between rows
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

    // The row a drop at `pos` (viewport pixels) goes before.
    int DropRow(const QPoint &pos) const
    {
        // The result runs from 0 to the row count. The upper half of a row means before it and the
        // lower half after it: for row 4 that is 4 or 5. A point outside the rows gives the row
        // count, which appends.
        const QModelIndex index = indexAt(pos);
        if (!index.isValid())
            return model()->rowCount();
        const QRect r = visualRect(index);
        return pos.y() > r.center().y() ? index.row() + 1 : index.row();
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const bool alt = event->modifiers() & Qt::AltModifier;
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Without a current row the key is swallowed and nothing plays.
            if (currentIndex().isValid())
                emit FWindow->PlayRequested(currentIndex().row());
            return;
        case Qt::Key_Delete:
            FWindow->RemoveSelected();
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
            // Plain Up and Down fall through to QListView, which moves the current row; with Alt
            // they move the selected entries instead.
            if (alt) {
                FWindow->MoveSelected(event->key() == Qt::Key_Up ? -1 : 1);
                return;
            }
            break;
        default:
            break;
        }
        QListView::keyPressEvent(event);
    }

    void startDrag(Qt::DropActions) override
    {
        const QModelIndexList indexes = selectedIndexes();
        if (indexes.isEmpty())
            return;
        auto *drag = new QDrag(this);
        // The proxy's mimeData writes the window and row numbers. The drag object takes ownership
        // of the data.
        drag->setMimeData(model()->mimeData(indexes));
        // The drop moves the rows itself; nothing is removed here afterwards.
        drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    }

    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (Accepts(event->mimeData())) {
            event->acceptProposedAction();
            setState(DraggingState);
        } else {
            event->ignore();
        }
    }

    void dragMoveEvent(QDragMoveEvent *event) override
    {
        if (!Accepts(event->mimeData())) {
            event->ignore();
            return;
        }
        const int row = DropRow(event->position().toPoint());
        // Move events arrive for small mouse movements, so the repaint is done only when the
        // insertion line changes place.
        if (row != FDropRow) {
            FDropRow = row;
            viewport()->update();
        }
        event->acceptProposedAction();
    }

    void dragLeaveEvent(QDragLeaveEvent *) override
    {
        // Without this reset paintEvent would go on drawing the insertion line after the drag has
        // left.
        FDropRow = -1;
        setState(NoState);
        viewport()->update();
    }

    void dropEvent(QDropEvent *event) override
    {
        // The line and drag state are cleared before HandleDrop changes the model, so repaints
        // caused by the change no longer show an insertion line.
        const int row = DropRow(event->position().toPoint());
        FDropRow = -1;
        setState(NoState);
        viewport()->update();
        if (FWindow->HandleDrop(event->mimeData(), row)) {
            event->setDropAction(Qt::MoveAction);
            event->accept();
        } else {
            event->ignore();
        }
    }

    void paintEvent(QPaintEvent *event) override
    {
        // The rows are painted first so that the insertion line lies on top of them.
        QListView::paintEvent(event);
        if (FDropRow < 0)
            return;
        int y = 0;
        const int rows = model()->rowCount();
        if (rows > 0) {
            // There is no row to measure when dropping after the last one, so the last row's
            // bottom edge is used. With 5 rows, FDropRow 5 is drawn at the bottom of row 4 and
            // FDropRow 2 at the top of row 2. An empty list has the line at the top of the
            // viewport.
            const QRect r = visualRect(model()->index(std::min(FDropRow, rows - 1), 0));
            y = FDropRow < rows ? r.top() : r.bottom();
        }
        QPainter painter(viewport());
        painter.fillRect(QRect(0, y, viewport()->width(), 2), ViewSkin::kText);
    }

private:
    bool Accepts(const QMimeData *mime) const
    {
        // Rows dragged from another playlist window match neither test, as they carry a different
        // window number and no URLs.
        return mime && (!DraggedRows(mime, FWindow).isEmpty() || mime->hasUrls());
    }

    TPlaylistWindow *FWindow;
    // The row the insertion line is drawn before, or -1 while nothing is dragged over the list. It
    // may equal the row count.
    int FDropRow = -1;
};

// The order of construction matters. MakeAction adds to FView, so the view comes first; the
// buttons are made from FActions, so they follow the actions; ShowRepeat, ShowShuffle and
// RefreshStatus at the end use the actions and the status label.
TPlaylistWindow::TPlaylistWindow(TPlaylistModel *model, QWidget *parent)
    : QWidget(parent), FModel(model), FScanner(new TFolderScanner(this))
{
    setWindowTitle(tr("Playlist"));
    ViewSkin::Apply(this);
    setAcceptDrops(true);

    auto *view = new TPlaylistView(this);
    FView = view;
    // The proxy keeps the source's row numbers, so rows taken from the view can be passed to
    // FModel directly and the other way round.
    auto *rows = new TPlaylistRows(this, this);
    rows->setSourceModel(model);
    FView->setModel(rows);
    FView->setItemDelegate(new TPlaylistDelegate(FView));
    FView->setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11));
    // The context menu is made of the actions that MakeAction adds to the view.
    FView->setContextMenuPolicy(Qt::ActionsContextMenu);

    // Ctrl+O is the player's Open here as in the main window; adding has Insert.
    MakeAction(QStringLiteral("addFiles"), tr("Add files"), QKeySequence(Qt::Key_Insert),
               tr("Add MPEG audio files (Insert)"), &TPlaylistWindow::AddFiles);
    MakeAction(QStringLiteral("addFolder"), tr("Add folder"),
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
               tr("Add the audio files of a folder and its subfolders (Ctrl+Shift+O)"),
               &TPlaylistWindow::AddFolder);
    MakeAction(QStringLiteral("remove"), tr("Remove"), QKeySequence(Qt::Key_Delete),
               tr("Remove the selected entries (Delete)"), &TPlaylistWindow::RemoveSelected);
    MakeAction(QStringLiteral("clear"), tr("Clear"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete),
               tr("Remove every entry (Ctrl+Shift+Delete)"), &TPlaylistWindow::Clear);
    MakeAction(QStringLiteral("load"), tr("Load"), QKeySequence(Qt::CTRL | Qt::Key_L),
               tr("Replace the list with a playlist file's (Ctrl+L)"), &TPlaylistWindow::LoadPlaylist);
    MakeAction(QStringLiteral("save"), tr("Save"), QKeySequence(Qt::CTRL | Qt::Key_S),
               tr("Save the list as M3U, M3U8 or PLS (Ctrl+S)"), &TPlaylistWindow::SavePlaylist);
    MakeAction(QStringLiteral("repeat"), tr("Repeat: off"), QKeySequence(Qt::CTRL | Qt::Key_R),
               tr("Repeat off, one entry or all (Ctrl+R)"), &TPlaylistWindow::CycleRepeat);
    QAction *shuffle = MakeAction(QStringLiteral("shuffle"), tr("Shuffle"), QKeySequence(Qt::CTRL | Qt::Key_H),
                                  tr("Play in random order (Ctrl+H)"), &TPlaylistWindow::ToggleShuffle);
    shuffle->setCheckable(true);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(3);
    for (QAction *action : std::as_const(FActions)) {
        auto *button = new QToolButton(this);
        button->setDefaultAction(action);
        button->setFocusPolicy(Qt::TabFocus);
        button->setAutoRaise(false);
        buttons->addWidget(button);
        // The gaps part the buttons into three groups: editing the list, loading and saving, and
        // the play modes.
        if (action->objectName() == QLatin1String("clear") || action->objectName() == QLatin1String("save"))
            buttons->addSpacing(6);
    }
    buttons->addStretch();

    FStatus = new QLabel(this);
    FStatus->setFont(PixelFont(QStringLiteral("Comic Sans MS"), 10, true));
    FProgress = new QProgressBar(this);
    // An empty range makes the bar show movement without a percentage, as the amount of work is
    // not known beforehand.
    FProgress->setRange(0, 0);
    FProgress->setMaximumHeight(10);
    FProgress->setMaximumWidth(80);
    FProgress->setTextVisible(false);
    FProgress->hide();
    FCancel = new QPushButton(tr("Cancel"), this);
    FCancel->setAutoDefault(false);
    FCancel->hide();
    auto *status = new QHBoxLayout;
    status->addWidget(FStatus, 1);
    status->addWidget(FProgress);
    status->addWidget(FCancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    layout->addWidget(FView, 1);
    layout->addLayout(buttons);
    layout->addLayout(status);
    resize(400, 300);

    connect(FCancel, &QPushButton::clicked, this, &TPlaylistWindow::Cancel);
    connect(FView, &QListView::doubleClicked, this,
            [this](const QModelIndex &index) { emit PlayRequested(index.row()); });
    connect(FScanner, &TFolderScanner::Progress, this, [this](int found, const QString &folder) {
        FStatus->setText(tr("Scanning %1: %n file(s)", nullptr, found)
                             .arg(FStatus->fontMetrics().elidedText(QFileInfo(folder).fileName(),
                                                                    Qt::ElideMiddle, 150)));
    });
    connect(FScanner, &TFolderScanner::Finished, this, &TPlaylistWindow::ScanFinished);
    connect(model, &TPlaylistModel::RepeatChanged, this, &TPlaylistWindow::ShowRepeat);
    connect(model, &TPlaylistModel::ShuffleChanged, this, &TPlaylistWindow::ShowShuffle);
    // The entry that starts playing is brought into sight.
    connect(model, &TPlaylistModel::CurrentChanged, this, [this](int row) {
        if (row >= 0)
            FView->scrollTo(FView->model()->index(row, 0));
    });
    // Moving rows changes neither the number of entries nor the total length, so rowsMoved is not
    // needed here.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, &TPlaylistWindow::RefreshStatus);
    connect(model, &QAbstractItemModel::modelReset, this, &TPlaylistWindow::RefreshStatus);
    connect(model, &QAbstractItemModel::dataChanged, this, &TPlaylistWindow::RefreshStatus);
    // The signals connected above report later changes; the state the model already has must be
    // shown once by hand.
    ShowRepeat(model->Playlist().Repeat());
    ShowShuffle(model->Playlist().Shuffle());
    RefreshStatus();
}

TPlaylistWindow::~TPlaylistWindow()
{
    // A worker still reading stops at its next file; its result goes nowhere.
    if (FStopBuild)
        FStopBuild->store(true);
}

QAction *TPlaylistWindow::MakeAction(const QString &name, const QString &text, const QKeySequence &key,
                                     const QString &toolTip, void (TPlaylistWindow::*slot)())
{
    auto *action = new QAction(text, this);
    action->setObjectName(name);
    action->setShortcut(key);
    // While the focus is in this window only: the window may also sit inside another,
    // whose own shortcuts must not become ambiguous.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setToolTip(toolTip);
    // The slot runs inside Guarded, whether the action was triggered by its button, shortcut or
    // menu entry.
    connect(action, &QAction::triggered, this, [this, slot] { Guarded([&] { (this->*slot)(); }); });
    addAction(action);
    FView->addAction(action);
    FActions.append(action);
    return action;
}

QAction *TPlaylistWindow::Action(const QString &name) const
{
    // Names are those given to MakeAction. An unknown name gives null, and ShowRepeat and
    // ShowShuffle use the result unchecked, so renaming "repeat" or "shuffle" in the constructor
    // means changing them too.
    for (QAction *action : FActions) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

QString TPlaylistWindow::StatusText() const
{
    return FStatus->text();
}

QStringList TPlaylistWindow::AskFiles(TPlaylistDialog dialog)
{
    // When set, this callback replaces the file dialogs altogether and its answer is used as it
    // is. An empty list means that nothing was chosen, and the callers then leave FLastFolder
    // unchanged.
    if (OnFileDialog)
        return OnFileDialog(dialog, FLastFolder);
    const QString audio = QString::fromLatin1(kAudioFilter);
    const QString lists = QString::fromLatin1(kPlaylistFilter);
    QStringList chosen;
    switch (dialog) {
    case TPlaylistDialog::AddFiles:
        chosen = QFileDialog::getOpenFileNames(this, tr("Add files"), FLastFolder,
                                               audio + QStringLiteral(";;") + lists
                                                   + QStringLiteral(";;All files (*)"));
        break;
    case TPlaylistDialog::AddFolder: {
        const QString folder = QFileDialog::getExistingDirectory(this, tr("Add folder"), FLastFolder);
        if (!folder.isEmpty())
            chosen = {folder};
        break;
    }
    case TPlaylistDialog::LoadPlaylist: {
        const QString file = QFileDialog::getOpenFileName(this, tr("Load playlist"), FLastFolder,
                                                          lists + QStringLiteral(";;All files (*)"));
        if (!file.isEmpty())
            chosen = {file};
        break;
    }
    case TPlaylistDialog::SavePlaylist: {
        const QString file = QFileDialog::getSaveFileName(
            this, tr("Save playlist"), FLastFolder,
            QStringLiteral("M3U8 playlist (*.m3u8);;M3U playlist (*.m3u);;PLS playlist (*.pls)"));
        if (!file.isEmpty())
            chosen = {file};
        break;
    }
    }
    return chosen;
}

void TPlaylistWindow::AddFiles()
{
    const QStringList files = AskFiles(TPlaylistDialog::AddFiles);
    if (files.isEmpty())
        return;
    FLastFolder = QFileInfo(files.first()).absolutePath();
    AddPaths(files);
}

void TPlaylistWindow::AddFolder()
{
    const QStringList folders = AskFiles(TPlaylistDialog::AddFolder);
    if (folders.isEmpty())
        return;
    FLastFolder = folders.first();
    AddPaths(folders);
}

void TPlaylistWindow::LoadPlaylist()
{
    const QStringList files = AskFiles(TPlaylistDialog::LoadPlaylist);
    if (files.isEmpty())
        return;
    FLastFolder = QFileInfo(files.first()).absolutePath();
    LoadPlaylistFile(files.first());
}

void TPlaylistWindow::SavePlaylist()
{
    const QStringList files = AskFiles(TPlaylistDialog::SavePlaylist);
    if (files.isEmpty())
        return;
    QString file = files.first();
    // The name may have been typed without a playlist extension. A name such as "mix" that
    // IsPlaylistFile does not accept is saved as "mix.m3u8".
    if (!IsPlaylistFile(file))
        file += QStringLiteral(".m3u8");
    FLastFolder = QFileInfo(file).absolutePath();
    SavePlaylistFile(file);
}

void TPlaylistWindow::AddPaths(const QStringList &paths, int row)
{
    if (paths.isEmpty())
        return;
    // A negative row means the end of the list, worked out when the entries are inserted and not
    // now.
    FWaiting.append({paths, row, false});
    StartNext();
}

void TPlaylistWindow::LoadPlaylistFile(const QString &file)
{
    FWaiting.append({{file}, -1, true});
    StartNext();
}

void TPlaylistWindow::SavePlaylistFile(const QString &file)
{
    // The worker writes this copy, so edits made while saving do not reach the file. A counter
    // rather than a flag tracks saves because several can run at once.
    const QList<TPlaylistEntry> entries = FModel->Playlist().Entries();
    ++FSaving;
    SetBusy(true);
    FStatus->setText(tr("Saving %1").arg(QFileInfo(file).fileName()));
    auto *watcher = new QFutureWatcher<QString>(this);
    // Connected before setFuture, so that a save that ends at once is not missed. The watcher
    // belongs to the window: if the window goes first, this handler does not run, while the worker
    // still finishes with its own copies.
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, file] {
        const QString error = watcher->result();
        watcher->deleteLater();
        // Counted down first, because RefreshStatus keeps the old text while a save is counted.
        // The window stays busy if a request or another save is still going.
        --FSaving;
        SetBusy(FHasRunning || FSaving > 0);
        RefreshStatus();
        if (!error.isEmpty())
            ShowNotice(tr("The playlist %1 could not be saved: %2").arg(file, error));
    });
    watcher->setFuture(QtConcurrent::run([file, entries] { return WritePlaylistFile(file, entries); }));
}

void TPlaylistWindow::StartNext()
{
    // Called after each append and at the end of each request. It does nothing while one is
    // running, which is what keeps requests in order and lets FRunning hold a single request.
    if (FHasRunning || FWaiting.isEmpty())
        return;
    FRunning = FWaiting.takeFirst();
    FHasRunning = true;
    SetBusy(true);
    FStatus->setText(FRunning.Replace ? tr("Loading %1").arg(QFileInfo(FRunning.Paths.first()).fileName())
                                      : tr("Adding..."));
    if (FRunning.Replace) {
        // A playlist file is read as it stands, not walked.
        ScanFinished(FRunning.Paths, false);
        return;
    }
    FScanner->Start(FRunning.Paths);
}

void TPlaylistWindow::ScanFinished(const QStringList &files, bool cancelled)
{
    // A cancelled scan was given up by Cancel(), which has moved on already.
    if (cancelled || !FHasRunning)
        return;
    QStringList wanted = files;
    if (FRunning.OnlyMusic)
        wanted.removeIf([](const QString &file) { return !IsMusicOrPlaylist(file); });
    // Each build gets a flag of its own, shared with the worker. The worker can therefore read it
    // after the window is gone or after a later build has put another flag in FStopBuild.
    FStopBuild = std::make_shared<std::atomic_bool>(false);
    auto *watcher = new QFutureWatcher<TBuilt>(this);
    const std::shared_ptr<std::atomic_bool> stop = FStopBuild;
    connect(watcher, &QFutureWatcher<TBuilt>::finished, this, [this, watcher, stop] {
        const TBuilt built = watcher->result();
        watcher->deleteLater();
        if (stop->load() || stop != FStopBuild)
            return; // cancelled: Cancel() has moved on already
        // Cleared before EntriesBuilt, which may start the next request and so store a new flag
        // here. Clearing afterwards would lose that flag, and Cancel would take the build for a
        // scan.
        FStopBuild.reset();
        EntriesBuilt(built.Entries, built.Problems);
    });
    watcher->setFuture(QtConcurrent::run([wanted, stop] { return BuildEntries(wanted, stop); }));
}

void TPlaylistWindow::EntriesBuilt(const QList<TPlaylistEntry> &entries, const QStringList &problems)
{
    // A copy, because FRunning may be overwritten once FHasRunning is false: a slot reacting to
    // the model's signals could add paths and start the next request.
    const TRequest request = FRunning;
    FHasRunning = false;
    if (request.Replace) {
        // A playlist that cannot be read leaves the queue as it was.
        if (problems.isEmpty()) {
            // Reached only when the file was read without problems. An empty but readable playlist
            // therefore empties the queue.
            FModel->Clear();
            FModel->Append(entries);
        }
    } else {
        // The list may have shrunk since the drop, so the row is limited to the present count. A
        // drop before row 8 goes in at row 5 if only 5 entries are left.
        const int row = request.Row < 0 ? FModel->rowCount() : std::min(request.Row, FModel->rowCount());
        FModel->Insert(row, entries);
        if (request.Tell && !entries.isEmpty())
            emit DroppedAdded(row);
    }
    // Waiting requests count as busy, so BusyChanged does not switch off and on again between two
    // requests.
    SetBusy(FSaving > 0 || !FWaiting.isEmpty());
    RefreshStatus();
    if (!problems.isEmpty())
        ShowNotice(tr("The playlist could not be read: %1").arg(problems.join(QStringLiteral("; "))));
    StartNext();
}

void TPlaylistWindow::Cancel()
{
    // Emptied first so that nothing further starts. Saves are not cancelled, and entries already
    // inserted by earlier requests stay.
    FWaiting.clear();
    if (FHasRunning) {
        // The flag exists only during the building phase. If it is null while a request runs, the
        // scanner is still at work and has to be stopped instead.
        if (FStopBuild) {
            FStopBuild->store(true);
            FStopBuild.reset();
            FHasRunning = false;
        } else {
            // The scanner reports its end (cancelled) through ScanFinished.
            FScanner->Cancel();
            FHasRunning = false;
        }
    }
    SetBusy(FSaving > 0);
    RefreshStatus();
}

bool TPlaylistWindow::Busy() const
{
    return FBusy;
}

void TPlaylistWindow::SetBusy(bool busy)
{
    FProgress->setVisible(busy);
    // Updated before the early return, since it can change while the busy state does not: when a
    // load ends during a save, the progress bar stays but there is nothing left to cancel.
    FCancel->setVisible(FHasRunning || !FWaiting.isEmpty());
    if (busy == FBusy)
        return;
    FBusy = busy;
    emit BusyChanged(busy);
}

void TPlaylistWindow::RefreshStatus()
{
    if (FHasRunning || FSaving > 0)
        return; // the running work's text stays
    const TPlaylist &playlist = FModel->Playlist();
    qint64 totalMs = 0;
    bool allKnown = true;
    // Unknown lengths are left out of the sum and marked with a plus. Entries of 60000, 60000 and
    // -1 ms show the time for 120000 ms followed by "+". With no known length, only the count is
    // shown.
    for (const TPlaylistEntry &entry : playlist.Entries()) {
        if (entry.LengthMs >= 0)
            totalMs += entry.LengthMs;
        else
            allKnown = false;
    }
    QString text = playlist.Count() == 1 ? tr("1 entry") : tr("%1 entries").arg(playlist.Count());
    if (totalMs > 0)
        text += QStringLiteral(", %1%2").arg(TTimeDisplay::TimeText(totalMs), allKnown ? QString() : QStringLiteral("+"));
    FStatus->setText(text);
}

QList<int> TPlaylistWindow::SelectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : FView->selectionModel()->selectedRows())
        rows.append(index.row());
    // MoveSelected and RemoveSelected depend on ascending order; the selection model gives none.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TPlaylistWindow::SelectRows(const QList<int> &rows)
{
    QItemSelection selection;
    for (int row : rows) {
        const QModelIndex index = FView->model()->index(row, 0);
        if (index.isValid())
            selection.select(index, index);
    }
    // Rows outside the list are skipped, and an empty list just clears the selection.
    FView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!rows.isEmpty())
        FView->selectionModel()->setCurrentIndex(FView->model()->index(rows.first(), 0),
                                                 QItemSelectionModel::NoUpdate);
}

// Moves the given rows, in any order and with duplicates allowed, so that they end up together
// before the row "before", counted before the move. It returns whether anything changed.
// Out-of-range rows are dropped and the target is limited to the list.
bool TPlaylistWindow::MoveRows(const QList<int> &rowsIn, int before)
{
    QList<int> rows = rowsIn;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const int count = FModel->rowCount();
    rows.removeIf([count](int row) { return row < 0 || row >= count; });
    if (rows.isEmpty())
        return false;
    before = std::clamp(before, 0, count);
    // Each move shifts other rows, so plain numbers would go stale; persistent indexes follow
    // their entries.
    QList<QPersistentModelIndex> moving;
    for (int row : rows)
        moving.append(QPersistentModelIndex(FModel->index(row)));
    // Each row goes right after the one moved before it, so that they keep their order.
    bool moved = false;
    int target = before;
    for (const QPersistentModelIndex &index : moving) {
        const int row = index.row();
        // A target of row or row + 1 is where the entry already stands. Example: in A B C D E F,
        // rows 1 and 3 go before 5. B moves first, giving A C D E B F, and the target is again 5.
        // D, now at row 2, moves there, giving A C E B D F.
        if (target != row && target != row + 1)
            moved |= FModel->moveRows({}, row, 1, {}, target);
        target = index.row() + 1;
    }
    return moved;
}

bool TPlaylistWindow::MoveSelected(int direction)
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty() || direction == 0)
        return false;
    bool moved = false;
    if (direction < 0) {
        int stuck = -1; // the lowest row a selected row above could not leave
        // From the top down, so each row moves into a place already vacated by the one above. Rows
        // packed against the top stay put instead of swapping: with 0, 1 and 3 selected, 0 and 1
        // are stuck and 3 moves to 2.
        for (int row : rows) {
            if (row - 1 > stuck)
                moved |= FModel->moveRows({}, row, 1, {}, row - 1);
            else
                stuck = row;
        }
    } else {
        // The mirror image, from the bottom up, with the row count as the limit. With 5 rows and 2
        // and 4 selected, 4 is stuck and 2 moves to 3.
        int stuck = FModel->rowCount();
        for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
            const int row = *it;
            if (row + 1 < stuck)
                moved |= FModel->moveRows({}, row, 1, {}, row + 2);
            else
                stuck = row;
        }
    }
    if (const QModelIndex current = FView->currentIndex(); current.isValid())
        FView->scrollTo(current);
    return moved;
}

void TPlaylistWindow::RemoveSelected()
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    // From the bottom, in runs of neighbouring rows.
    int end = rows.size() - 1;
    while (end >= 0) {
        int start = end;
        while (start > 0 && rows[start - 1] == rows[start] - 1)
            --start;
        // Working upwards from the end keeps the remaining numbers valid. For 1, 2 and 5, row 5
        // goes first, then two rows from row 1.
        FModel->removeRows(rows[start], rows[end] - rows[start] + 1);
        end = start - 1;
    }
    // The entry that moved up into the first gap is selected, or the last one if the gap was at
    // the end, so Delete can be pressed repeatedly. An emptied list gives -1 and nothing to
    // select.
    const int next = std::min(rows.first(), FModel->rowCount() - 1);
    if (next >= 0)
        SelectRows({next});
}

void TPlaylistWindow::Clear()
{
    FModel->Clear();
}

void TPlaylistWindow::CycleRepeat()
{
    // The button text is not set here; it follows through the model's RepeatChanged signal and
    // ShowRepeat.
    switch (FModel->Playlist().Repeat()) {
    case TRepeatMode::Off:
        FModel->SetRepeat(TRepeatMode::One);
        break;
    case TRepeatMode::One:
        FModel->SetRepeat(TRepeatMode::All);
        break;
    case TRepeatMode::All:
        FModel->SetRepeat(TRepeatMode::Off);
        break;
    }
}

void TPlaylistWindow::ToggleShuffle()
{
    FModel->SetShuffle(!FModel->Playlist().Shuffle());
    // The action toggled itself when triggered; the model's answer decides.
    ShowShuffle(FModel->Playlist().Shuffle());
}

void TPlaylistWindow::ShowRepeat(TRepeatMode mode)
{
    QString text;
    switch (mode) {
    case TRepeatMode::Off:
        text = tr("Repeat: off");
        break;
    case TRepeatMode::One:
        text = tr("Repeat: one");
        break;
    case TRepeatMode::All:
        text = tr("Repeat: all");
        break;
    }
    Action(QStringLiteral("repeat"))->setText(text);
}

void TPlaylistWindow::ShowShuffle(bool on)
{
    // Setting the check mark does not emit triggered, so this cannot lead back into ToggleShuffle.
    Action(QStringLiteral("shuffle"))->setChecked(on);
}

bool TPlaylistWindow::HandleDrop(const QMimeData *mime, int row)
{
    if (!mime)
        return false;
    const QList<int> rows = DraggedRows(mime, this);
    if (!rows.isEmpty()) {
        // Rows from this list are handled at once, without the queue. The drop counts as handled
        // even if the rows already stood there.
        MoveRows(rows, row);
        return true;
    }
    const QStringList paths = DroppedPaths(mime);
    if (paths.isEmpty())
        return false;
    // Dropped paths go through the scanner, and files that are neither audio nor playlists are
    // left out afterwards.
    FWaiting.append({paths, row, false, true});
    StartNext();
    return true;
}

void TPlaylistWindow::AddDropped(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    // Goes to the end of the list like a drop on the window, but also has EntriesBuilt emit
    // DroppedAdded with the first new row, provided that some entry was added.
    FWaiting.append({paths, -1, false, true, true});
    StartNext();
}

void TPlaylistWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // Rows dragged out of the list carry no URLs, so they are accepted by the view and not by the
    // window around it.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TPlaylistWindow::dropEvent(QDropEvent *event)
{
    // There is no row under the pointer outside the list, so the files are appended.
    if (HandleDrop(event->mimeData(), -1))
        event->acceptProposedAction();
}
