// The folder scan: which files, in which order, off the GUI thread, and stopping.
#include "folder_scan.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds trees of empty files in temporary folders and checks which paths TFolderScanner returns
// for them and in what order. The name rules, NaturalLess and IsAudioFileName, are checked alone
// first. One tree then goes through both ways in: the static Scan, which returns its list
// directly, and Start, whose result arrives in the Finished signal with the paths as argument 0
// and the cancelled flag as argument 1. Each spy is attached before Start, and its wait runs the
// event loop that delivers the signal.
void Touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

TEST(FolderScanTest, NaturalOrderTable)
{
    struct Case {
        const char *a, *b;
        bool less;
    };
    // Digit runs compare by value, so 2 precedes 10, and letters compare without case. When values
    // tie, what follows decides: x007 precedes x7b because 7 equals 7 and the first name then
    // ends. Equal names give false, as a sort needs of a strict order.
    const Case cases[] = {
        {"track 2", "track 10", true}, {"track 10", "track 2", false}, {"Track 1", "track 2", true},
        {"a", "B", true},              {"B", "a", false},              {"x9", "x09", false},
        {"x007", "x7b", true},         {"disc 1/2", "disc 1/10", true}, {"abc", "abcd", true},
        {"10", "9", false},            {"", "a", true},                {"a", "a", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TFolderScanner::NaturalLess(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.less)
            << c.a << " < " << c.b;
    for (const char *name : {"a.mp1", "a.MP2", "a.Mp3", "a.mpeg", "x.y.MPEG"})
        EXPECT_TRUE(TFolderScanner::IsAudioFileName(QString::fromLatin1(name))) << name;
    // The last suffix decides, so a.mp3.txt fails, and a bare mp3 has no suffix at all.
    for (const char *name : {"a.wav", "mp3", "a.mp3.txt", "a.mpg", "a.m3u"})
        EXPECT_FALSE(TFolderScanner::IsAudioFileName(QString::fromLatin1(name))) << name;
}

TEST(FolderScanTest, FindsAudioFilesInNaturalOrderOffTheGuiThread)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    for (const char *name : {"a/Track 10.MP3", "a/track 2.mp3", "a/track 1.mpeg", "a/notes.txt",
                             "a/sub/x.mp2", "b.mp1", ".hidden/y.mp3", "z.wav", "c/d/e/deep.mp3"})
        Touch(root + QLatin1Char('/') + QString::fromLatin1(name));
    // A link back up must not make the scan go round for ever.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/a"), root + QStringLiteral("/a/sub/loop")));
    const QStringList expected = {
        root + QStringLiteral("/a/sub/x.mp2"),      root + QStringLiteral("/a/track 1.mpeg"),
        root + QStringLiteral("/a/track 2.mp3"),    root + QStringLiteral("/a/Track 10.MP3"),
        root + QStringLiteral("/b.mp1"),            root + QStringLiteral("/c/d/e/deep.mp3"),
        root + QStringLiteral("/z.wav"), // named directly: kept
    };
    // Files and folders share one order by name: b.mp1 comes before folder c, and a/sub before
    // a/track 1.mpeg.
    EXPECT_EQ(TFolderScanner::Scan({root, root + QStringLiteral("/z.wav")}, {}, {}), expected);

    TFolderScanner scanner;
    QSignalSpy finished(&scanner, &TFolderScanner::Finished);
    // The missing path adds nothing to the result and does not stop the scan.
    scanner.Start({root, root + QStringLiteral("/z.wav"), root + QStringLiteral("/missing")});
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(finished.at(0).at(0).toStringList(), expected);
    EXPECT_FALSE(finished.at(0).at(1).toBool());
    EXPECT_FALSE(scanner.IsRunning());
}

// A large tree: progress comes while scanning; a cancel ends the scan early with what it
// had; destroying a scanner mid-scan neither hangs nor crashes.
TEST(FolderScanTest, ProgressCancelAndDestroy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int f = 0; f < 200; ++f)
        for (int i = 0; i < 10; ++i)
            Touch(dir.filePath(QStringLiteral("f%1/t%2.mp3").arg(f).arg(i)));

    TFolderScanner scanner;
    QSignalSpy progress(&scanner, &TFolderScanner::Progress);
    QSignalSpy finished(&scanner, &TFolderScanner::Finished);
    scanner.Start({dir.path()});
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(finished.at(0).at(0).toStringList().size(), 2000);
    EXPECT_GE(progress.count(), 1);

    finished.clear();
    std::atomic_int calls = 0;
    // The question is answered yes from call 501 on. Ending with fewer than 500 files therefore
    // takes more than one question per file on average.
    const QStringList partial = TFolderScanner::Scan({dir.path()}, [&calls] { return ++calls > 500; }, {});
    EXPECT_LT(partial.size(), 500);

    scanner.Start({dir.path()});
    scanner.Cancel();
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(finished.at(0).at(1).toBool());
    // How far the scan got before the cancel depends on timing, so the count may be anything up to
    // the full 2000.
    EXPECT_LE(finished.at(0).at(0).toStringList().size(), 2000);

    auto doomed = std::make_unique<TFolderScanner>();
    doomed->Start({dir.path()});
    // No event loop has run since Start, so the scanner goes before its result could be delivered.
    doomed.reset();
}

} // namespace
