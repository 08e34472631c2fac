// The folder scan reports through queued signals, which need an application object and
// its event loop; one lives for the whole test program.
#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

class CoreApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "player_music_test";
        static char *argv[] = {name, nullptr};
        FApplication = new QCoreApplication(argc, argv);
    }
    void TearDown() override
    {
        delete FApplication;
        FApplication = nullptr;
    }

private:
    QCoreApplication *FApplication = nullptr;
};

[[maybe_unused]] ::testing::Environment *const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment);

} // namespace
