// The error box rule and the guard around every handler; the open dialog's filter.
#include "mpeg_error.h"
#include "open_dialog.h"
#include "window_test_support.h"

#include <stdexcept>

namespace {

// Checks two small text rules and the code paths that use them: how an exception becomes an error
// box, and how a stored file filter becomes a Qt one. The tests stand in for the user with
// recorders and callbacks, so no dialog has to be answered. Captured variables carry values into
// those callbacks and results back out.
TEST(FullStopRule, AppendsAFullStopOnlyAfterCharactersThatSortAfterIt)
{
    struct Case {
        const char *Message;
        const char *Shown;
    };
    // The rule compares the last character with '.', code 46. '!' is 33 and ')' is 41, so they get
    // no full stop, while '/' is 47 and '?' is 63, so they do. An empty message stays empty.
    const Case cases[] = {
        {"Can't load dll file!", "Can't load dll file!"},
        {"Stream failure!", "Stream failure!"},
        {"Can't load dynamic link library", "Can't load dynamic link library."},
        {"Code 42", "Code 42."},          // a digit sorts after '.'
        {"Done.", "Done."},               // the full stop itself does not
        {"Is it?", "Is it?."},            // '?' sorts after '.'
        {"a/b", "a/b."},
        {"(x)", "(x)"},                   // ')' sorts before '.'
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WithFullStop(QString::fromUtf8(c.Message)), QString::fromUtf8(c.Shown)) << c.Message;
}

TEST(Guarded, ShowsTheMessageWithTheApplicationTitleAndTheCriticalIcon)
{
    TestApp();
    // Must exist before the first Guarded() call, since it collects the boxes that the assertions
    // read.
    MessageRecorder boxes;
    bool after = false;
    Guarded([&] {
        throw TMPEGError(EngineErrorMessages[6], 5);
        after = true;
    });
    // A standard exception shows its what() text, which also goes through the full stop rule:
    // "disk gone" becomes "disk gone."
    Guarded([&] { throw std::runtime_error("disk gone"); });
    // An int is no std::exception, so this reaches the fallback with its fixed text.
    Guarded([&] { throw 7; });
    EXPECT_FALSE(after) << "the handler is abandoned where it threw";

    ASSERT_EQ(boxes.Boxes.size(), 3u);
    EXPECT_EQ(boxes.Boxes[0].Title, QStringLiteral("Orvane Player"));
    EXPECT_EQ(boxes.Boxes[0].Text, QStringLiteral("Stream failure!"));
    EXPECT_EQ(boxes.Boxes[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.Boxes[1].Text, QStringLiteral("disk gone."));
    EXPECT_EQ(boxes.Boxes[2].Text, QStringLiteral("Unknown Error!"));
}

TEST(OpenDialogFilter, TurnsTheStoredFilterIntoQtFilterEntries)
{
    // The stored form alternates description and masks between '|' signs. Masks lose their
    // semicolons, entries are joined by ";;", and "*.*" becomes "*" because Qt would otherwise
    // demand a dot in the name.
    EXPECT_EQ(TOpenDialog::ToQtFilter(
                  QStringLiteral("Mpeg layers 1-2-3 File(s)|*.mpeg; *.mp2; *.mp3|All files|*.*")),
              QStringLiteral("Mpeg layers 1-2-3 File(s) (*.mpeg *.mp2 *.mp3);;All files (*)"));
    EXPECT_EQ(TOpenDialog::ToQtFilter(QStringLiteral("Text|*.txt")), QStringLiteral("Text (*.txt)"));
    EXPECT_EQ(TOpenDialog::ToQtFilter(QString()), QString());
}

TEST(OpenDialog, ReportsTheChosenFileOrACancelAndStartsInTheLastFolder)
{
    TOpenDialog dialog;
    dialog.SetFilter(QStringLiteral("Mpeg|*.mp3"));
    QString seenFilter, seenFolder;
    bool confirm = true;
    // Replaces the real dialog: name is the output and the return value says whether the user
    // confirmed. As confirm is captured by reference, the second Execute() below is a cancel.
    dialog.OnExecute = [&](const QString &filter, const QString &folder, QString &name) {
        seenFilter = filter;
        seenFolder = folder;
        name = QStringLiteral("/music/a.mp3");
        return confirm;
    };
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), QStringLiteral("/music/a.mp3"));
    EXPECT_EQ(seenFilter, QStringLiteral("Mpeg (*.mp3)"));
    EXPECT_TRUE(seenFolder.isEmpty());

    confirm = false;
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), QStringLiteral("/music/a.mp3")) << "a cancel keeps the last name";
    // The second call starts in the folder of the file confirmed by the first one.
    EXPECT_EQ(seenFolder, QStringLiteral("/music"));
}

} // namespace
