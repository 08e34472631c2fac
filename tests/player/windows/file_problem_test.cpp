// The words for a file that cannot be played: each reason the player can tell from the
// file itself, with the file's name and the engine's message, in one table.
#include "file_problem.h"

#include "mpeg_error.h"
#include "taramil2.h"
#include "window_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Creates real files, links, a pipe and a socket in a temporary folder and checks how each is
// classified and worded. A case builds its file on demand, asks for the kind with the engine's
// code, then turns kind, name and engine message into the text. Find() judges by the name and the
// file alone, while AfterRefusal() also takes the engine's code into account. The folder is
// removed with its content when its QTemporaryDir goes out of scope.
struct ProblemCase {
    const char *Name;
    std::function<QString(const QTemporaryDir &)> Make; // the file as given
    int EngineCode;                                      // what the engine said
    TFileProblem::TKind Kind;
    QString Text;
};

// Returns the path after the QFile has gone out of scope, which closes it and writes the content
// out, so a caller can inspect the file at once. EXPECT is used because ASSERT needs a function
// that returns void.
QString Write(const QTemporaryDir &dir, const char *name, const QByteArray &content)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

TEST(TFileProblem, TextsNameTheFileTheReasonAndTheEnginesMessage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The engine's code decides between the last kinds: ERR_Stream on a plain file means it is not
    // MPEG audio, while ERR_Memory gives None and shows the engine's own message. A URL is
    // recognised whatever the code, even with 0.
    const ProblemCase cases[] = {
        {"missing", [](auto &d) { return d.filePath(QStringLiteral("gone.mp3")); }, ERR_Stream,
         TFileProblem::NotFound, QStringLiteral("gone.mp3: not found")},
        {"folder",
         [](auto &d) {
             // The folder has to exist, or the answer would be "not found" instead.
             QDir(d.path()).mkdir(QStringLiteral("albums"));
             return d.filePath(QStringLiteral("albums"));
         },
         ERR_Stream, TFileProblem::Folder,
         QStringLiteral("albums: a folder, not a file")},
        {"m3u by name", [](auto &d) { return Write(d, "mix.m3u", "/music/a.mp3\n"); },
         ERR_Stream, TFileProblem::Playlist,
         QStringLiteral("mix.m3u: a playlist (M3U/PLS), not audio")},
        {"m3u8 by name", [](auto &d) { return Write(d, "mix.M3U8", "a.mp3\n"); }, ERR_Stream,
         TFileProblem::Playlist,
         QStringLiteral("mix.M3U8: a playlist (M3U/PLS), not audio")},
        {"pls by content", [](auto &d) { return Write(d, "radio.mp3", "[playlist]\nFile1=a\n"); },
         ERR_Stream, TFileProblem::Playlist,
         QStringLiteral("radio.mp3: a playlist (M3U/PLS), not audio")},
        {"extm3u with a byte order mark",
         [](auto &d) { return Write(d, "list.mp3", "\xef\xbb\xbf#EXTM3U\n"); }, ERR_Stream,
         TFileProblem::Playlist,
         QStringLiteral("list.mp3: a playlist (M3U/PLS), not audio")},
        {"not mpeg audio", [](auto &d) { return Write(d, "notes.mp3", QByteArray(4096, 'x')); },
         ERR_Stream, TFileProblem::NotMpegAudio,
         QStringLiteral("notes.mp3: not MPEG audio")},
        {"another engine failure", [](auto &d) { return Write(d, "song.mp3", "x"); }, ERR_Memory,
         TFileProblem::None, QStringLiteral("song.mp3: Memory allocation failure!")},
        {"http url", [](auto &) { return QStringLiteral("http://radio.example/live.mp3"); },
         ERR_Stream, TFileProblem::Url,
         QStringLiteral("http://radio.example/live.mp3: a URL; only files on this computer can "
                        "be played")},
        {"https url", [](auto &) { return QStringLiteral("https://example.org/a.mp3"); }, 0,
         TFileProblem::Url,
         QStringLiteral("https://example.org/a.mp3: a URL; only files on this computer can be "
                        "played")},
    };
    for (const ProblemCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Makes the file now, since AfterRefusal() looks at the disk. The URL cases return a name
        // and create nothing.
        const QString file = c.Make(dir);
        const TFileProblem::TKind kind = TFileProblem::AfterRefusal(file, c.EngineCode);
        EXPECT_EQ(kind, c.Kind);
        // The kind goes in as found, so a wrong kind fails here as well as in the check above.
        EXPECT_EQ(TFileProblem::Text(file, kind, QString::fromLatin1(EngineErrorMessage(c.EngineCode))),
                  c.Text);
    }
}

// Names that are no file: each is told by its kind from stat() alone. None of them is
// opened (a FIFO opened for reading would wait for a writer for ever).
TEST(TFileProblem, NamesThatAreNoFileAreToldByTheirKindWithoutOpeningThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("f.mp3"));
    // Mode 0600 gives the owner read permission, so the pipe cannot be mistaken for an unreadable
    // file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString socketName = dir.filePath(QStringLiteral("s.mp3"));
    // The socket's entry in the folder appears with bind(); nothing has to listen or connect.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // Zeroed first, so the path copied in below is followed by a terminating zero.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketName);
    // Strictly less, to leave room for that zero. A very long temporary path fails here instead of
    // overrunning the fixed array.
    ASSERT_LT(size_t(encoded.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    const QString dangling = dir.filePath(QStringLiteral("gone.mp3"));
    // The link exists but its target does not. Following it fails, so it counts as not found.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nothing")), dangling));
    const QString linkToFifo = dir.filePath(QStringLiteral("l.mp3"));
    // A link takes the kind of its target, here the pipe.
    ASSERT_TRUE(QFile::link(fifo, linkToFifo));

    // Covers direct names, links, a device every Linux system has, and the empty name, which
    // counts as not found.
    const std::pair<QString, TFileProblem::TKind> table[] = {
        {fifo, TFileProblem::Fifo},           {linkToFifo, TFileProblem::Fifo},
        {socketName, TFileProblem::Socket},   {QStringLiteral("/dev/null"), TFileProblem::Device},
        {dangling, TFileProblem::NotFound},   {dir.path(), TFileProblem::Folder},
        {QString(), TFileProblem::NotFound},
    };
    for (const auto &[file, kind] : table) {
        EXPECT_EQ(TFileProblem::Find(file), kind) << file.toStdString();
        // ERR_Stream must not turn these into "not MPEG audio": what the name refers to takes
        // precedence over the engine's code.
        EXPECT_EQ(TFileProblem::AfterRefusal(file, ERR_Stream), kind) << file.toStdString();
    }
    // The engine's message is left empty because the text for these kinds does not use it.
    EXPECT_EQ(TFileProblem::Text(fifo, TFileProblem::Fifo, QString()),
              QStringLiteral("f.mp3: a named pipe (FIFO), not a file"));
    EXPECT_EQ(TFileProblem::Text(socketName, TFileProblem::Socket, QString()),
              QStringLiteral("s.mp3: a socket, not a file"));
    // The text shows the part after the last slash, so /dev/null appears as "null".
    EXPECT_EQ(TFileProblem::Text(QStringLiteral("/dev/null"), TFileProblem::Device, QString()),
              QStringLiteral("null: a device, not a file"));
    ::close(listener);
}

// Without read permission (not testable as root, who reads everything).
TEST(TFileProblem, AFileWithoutReadPermissionIsNotReadable)
{
    // This text needs no file on disk, so it is checked before the skip and also runs as root.
    EXPECT_EQ(TFileProblem::Text(QStringLiteral("/m/locked.mp3"), TFileProblem::NotReadable,
                                 QStringLiteral("Stream failure!")),
              QStringLiteral("locked.mp3: not readable (no permission)"));
    // Permission bits do not stop root from reading, so the check below could not hold for it.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    QTemporaryDir dir;
    const QString path = Write(dir, "locked.mp3", "x");
    // Leaves write permission alone, so the file exists but its owner cannot read it.
    QFile::setPermissions(path, QFileDevice::WriteOwner);
    EXPECT_EQ(TFileProblem::Find(path), TFileProblem::NotReadable);
}

TEST(TFileProblem, OnlyASchemeWithTwoSlashesIsAUrl)
{
    // A scheme counts in any case and needs a name before "://". One slash is not enough, which
    // keeps "c:/music/b.mp3" a file, and so is a bare colon, as in "odd:name.mp3". "://x" has no
    // scheme at all.
    const std::pair<const char *, bool> table[] = {
        {"http://a/b.mp3", true},  {"HTTPS://a/b.mp3", true}, {"ftp://a/b", true},
        {"mms://a/b", true},       {"/home/a/b.mp3", false},  {"b.mp3", false},
        {"c:/music/b.mp3", false}, {"odd:name.mp3", false},   {"://x", false}};
    for (const auto &[text, url] : table)
        EXPECT_EQ(TFileProblem::IsUrl(QString::fromLatin1(text)), url) << text;
}

} // namespace
