// TFileProblem: why a file of the queue cannot be played, in words a user can act on.
//
// The engine knows only that a stream failed ("Stream failure!"); the player can tell
// more from the file itself: it is missing, not readable, a folder, a named pipe, a
// socket or a device rather than a file, a playlist rather than audio, or a URL (only
// local files play). Find() looks before the engine is asked; a file that passes and is
// still refused by the engine as a stream is not MPEG audio. Text() puts the file's
// name, the reason and the engine's message together.
//
// Find() runs on the GUI thread, so it never waits on the file: the kind of the name
// comes from stat() alone (a FIFO opened for reading would wait for a writer, a device
// for its driver), readability from access(), and only a regular file is opened, without
// blocking, for the 16 bytes that tell a playlist by its first line.
#ifndef ORVANE_FILE_PROBLEM_H
#define ORVANE_FILE_PROBLEM_H

#include <QString>

class TFileProblem {
public:
    enum TKind {
        None,
        Url,
        NotFound,
        NotReadable,
        Folder,
        Playlist,
        NotMpegAudio,
        Fifo,    // a named pipe
        Socket,
        Device,  // a character or block device
    };

    // What the file itself shows before any engine is asked (never NotMpegAudio).
    static TKind Find(const QString &file);
    // The reason after the engine refused the file with EngineCode: what Find() sees,
    // or NotMpegAudio when the engine found no stream in a readable file.
    static TKind AfterRefusal(const QString &file, int engineCode);
    // "http://..." and the like: a scheme followed by "://".
    static bool IsUrl(const QString &text);
    // The reason in a few words; empty for None.
    static QString Reason(TKind kind);
    // "song.mp3: not found": the name and the reason, which says more than the engine's
    // message; without a reason, the engine's message ("song.mp3: Stream failure!"). A
    // URL is named whole.
    static QString Text(const QString &file, TKind kind, const QString &engineMessage);
    // The name a file is shown by: its file name, or a URL as it is.
    static QString ShownName(const QString &file);
};

#endif
