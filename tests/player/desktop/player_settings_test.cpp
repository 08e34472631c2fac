// TPlayerSettings: defaults on a first run, values kept across instances, and the file
// in the test program's scratch folder (never the user's).
#include "player_settings.h"

#include "window_test_support.h"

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

} // namespace
