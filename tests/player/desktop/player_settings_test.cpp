// TPlayerSettings: defaults on a first run, values kept across instances, and the file
// in the test program's scratch folder (never the user's).
#include "player_settings.h"

#include "window_test_support.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

TEST(TPlayerSettings, FirstRunDefaultsAndValuesKeptForTheNextRun)
{
    ForgetRememberedSettings();
    {
        const TPlayerSettings settings;
        EXPECT_TRUE(settings.FileName().startsWith(TestSettingsFolder()))
            << settings.FileName().toStdString();
        EXPECT_EQ(settings.Volume(), 100);
        EXPECT_TRUE(settings.LastFolder().isEmpty());
        EXPECT_FALSE(settings.WindowPosition().has_value());
        EXPECT_FALSE(settings.Topfix());
        EXPECT_FALSE(settings.RemainingTime());
    }
    {
        TPlayerSettings settings;
        settings.SetVolume(35);
        settings.SetLastFolder(QStringLiteral("/music/albums"));
        settings.SetWindowPosition(QPoint(-20, 700));
        settings.SetTopfix(true);
        settings.SetRemainingTime(true);
    }
    const TPlayerSettings next;
    EXPECT_EQ(next.Volume(), 35);
    EXPECT_EQ(next.LastFolder(), QStringLiteral("/music/albums"));
    EXPECT_EQ(next.WindowPosition(), QPoint(-20, 700));
    EXPECT_TRUE(next.Topfix());
    EXPECT_TRUE(next.RemainingTime());
}

TEST(TPlayerSettings, AVolumeOutsideThePercentRangeIsHeldInside)
{
    ForgetRememberedSettings();
    TPlayerSettings settings;
    const std::pair<int, int> table[] = {{150, 100}, {-3, 0}, {0, 0}, {100, 100}};
    for (const auto &[given, kept] : table) {
        settings.SetVolume(given);
        EXPECT_EQ(settings.Volume(), kept) << given;
    }
}

// A settings name taken by a FIFO would block the first read until another program wrote
// to it: the player would hang before any window. Such a file is left alone, with a line
// on stderr, and the settings live for this run only. (A hang here ends in the test's
// time limit.)
TEST(TPlayerSettings, AFifoInPlaceOfTheFileIsIgnoredWithALineOnStderr)
{
    ForgetRememberedSettings();
    const QString file = TPlayerSettings::DefaultFileName();
    ASSERT_TRUE(file.startsWith(TestSettingsFolder())) << file.toStdString();
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile::remove(file);
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    {
        testing::internal::CaptureStderr();
        TPlayerSettings settings;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("not a regular file"), std::string::npos) << said;
        EXPECT_NE(said.find(file.toStdString()), std::string::npos) << said;
        EXPECT_FALSE(settings.Kept());
        EXPECT_EQ(settings.Volume(), TPlayerSettings::kDefaultVolume);
        settings.SetVolume(40); // kept for the run, never written into the FIFO
        EXPECT_EQ(settings.Volume(), 40);
        EXPECT_FALSE(settings.Topfix());
    }
    QFileInfo after(file);
    EXPECT_FALSE(after.isFile()) << "the FIFO is left as it was";
    QFile::remove(file);
    const TPlayerSettings regular;
    EXPECT_TRUE(regular.Kept());
}

} // namespace
