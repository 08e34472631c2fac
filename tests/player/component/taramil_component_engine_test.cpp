// TTaramil driving the real engine library of this build, with files built from the
// conformance streams: open, the transport, polling, length and the ID3 tag.
#include "taramil_component.h"

#include "component_test_support.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kEngineDir = TARAMIL_ENGINE_DIR;
const std::string kVectorsDir = TARAMIL_VECTORS_DIR;

// Layer II, 44100 Hz, 49 frames of 1152 samples: 26.12 ms a frame, 1.28 s a copy.
const char *const kStreamName = "l2-fl11.bit";
constexpr double kStreamCopyMs = 49 * 1152 * 1000.0 / 44100.0;

// The engine of this build exports its functions (it does once its core is in).
bool EngineExportsItsFunctions()
{
    const std::string file = kEngineDir + "/libtaramil2.so";
    void *library = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    const bool exported = dlsym(library, "MPEG_Init") != nullptr;
    dlclose(library);
    return exported;
}

std::vector<char> ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Events {
    explicit Events(TTaramil &player)
    {
        player.OnPosUpdate = [this](int pos) { positions.push_back(pos); };
        player.OnEndStream = [this] { ++ends; };
    }
    std::vector<int> positions;
    int ends = 0;
};

class ComponentWithEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
        if (!EngineExportsItsFunctions())
            GTEST_SKIP() << "the engine library of this build exports no functions yet";
        ASSERT_TRUE(dir.isValid());
        player = std::make_unique<TTaramil>();
        player->SetDLLPath(QString::fromStdString(kEngineDir));
        player->SetOutputMode(TTaramil::OP_WaveFile);
        player->SetOutputFilename(dir.filePath("out.wav"));
        ASSERT_NO_THROW(player->LoadEngine());
        TTaramil::LastReportedPos = 0;
    }

    void TearDown() override
    {
        if (player) {
            try {
                player->UnloadEngine();
            } catch (const TMPEGError &error) {
                ADD_FAILURE() << "unloading failed: " << error.what();
            }
        }
        player.reset();
    }

    // Writes `copies` copies of the stream back to back, and the tag block if given.
    // Empty when the conformance streams are absent.
    QString WriteStream(int copies, const std::array<unsigned char, 128> *tag = nullptr)
    {
        const std::vector<char> frames = ReadFile(kVectorsDir + "/" + kStreamName);
        if (frames.empty())
            return {};
        const QString path = dir.filePath(QString("stream%1.mp2").arg(fileCount++));
        std::ofstream out(path.toStdString(), std::ios::binary);
        for (int i = 0; i < copies; ++i)
            out.write(frames.data(), static_cast<std::streamsize>(frames.size()));
        if (tag != nullptr)
            out.write(reinterpret_cast<const char *>(tag->data()), 128);
        return path;
    }

    // Opens a stream of `copies` copies; false (and the test skips) without the streams.
    bool OpenStream(int copies, bool autoPlay = false)
    {
        const QString file = WriteStream(copies);
        if (file.isEmpty())
            return false;
        player->SetInputFilename(file);
        player->SetAutoPlay(autoPlay);
        player->Open();
        return true;
    }

    bool WaitForPosition(int atLeastMs, int timeoutMs = 10000)
    {
        return RunEventsUntil([&] { return player->GetPosition() >= atLeastMs; }, timeoutMs);
    }

    // Pauses once playback reached `atLeastMs`, and lets the decoding thread settle.
    bool PauseAfterPosition(int atLeastMs)
    {
        if (!WaitForPosition(atLeastMs))
            return false;
        player->Pause();
        QThread::msleep(200);
        return player->GetPlayState() == PS_Paused;
    }

    QTemporaryDir dir;
    int fileCount = 0;
    std::unique_ptr<TTaramil> player;
};

#define OPEN_OR_SKIP(...)                                                      \
    do {                                                                       \
        if (!OpenStream(__VA_ARGS__))                                          \
            GTEST_SKIP() << "conformance streams absent: " << kVectorsDir;     \
    } while (0)

TEST_F(ComponentWithEngine, LengthWithNoFileIsZero)
{
    EXPECT_EQ(player->GetPlayState(), PS_Ready);
    EXPECT_EQ(player->GetLength(), 0);
}

TEST_F(ComponentWithEngine, OpenWithoutAutoPlayLeavesTheFileStopped)
{
    OPEN_OR_SKIP(4);
    EXPECT_EQ(player->GetPlayState(), PS_Opened);
    EXPECT_FALSE(player->PollTimer()->isActive());
    EXPECT_NEAR(player->GetLength(), 4 * kStreamCopyMs, 0.05 * 4 * kStreamCopyMs);
    EXPECT_FALSE(player->tagInfo().Valid);
}

TEST_F(ComponentWithEngine, OpenWithAutoPlayStartsPlaying)
{
    OPEN_OR_SKIP(4, true);
    EXPECT_EQ(player->GetPlayState(), PS_Playing);
    EXPECT_TRUE(player->PollTimer()->isActive());

    player->Close(); // stops first
    EXPECT_EQ(player->GetPlayState(), PS_Ready);
    EXPECT_FALSE(player->PollTimer()->isActive());
}

TEST_F(ComponentWithEngine, PlayPauseResumeSeekStopClose)
{
    OPEN_OR_SKIP(40);
    player->Play();
    ASSERT_EQ(player->GetPlayState(), PS_Playing);
    ASSERT_TRUE(WaitForPosition(1));

    player->Pause();
    ASSERT_EQ(player->GetPlayState(), PS_Paused);
    QThread::msleep(200);
    const int paused = player->GetPosition();
    QThread::msleep(200);
    EXPECT_EQ(player->GetPosition(), paused);

    EXPECT_FALSE(player->PollTimer()->isActive()) << "nothing to poll while paused";

    // Seeking while paused does nothing (the window keeps such a seek for the resume).
    EXPECT_NO_THROW(player->Seek(20000));
    EXPECT_EQ(player->GetPlayState(), PS_Paused);
    EXPECT_EQ(player->GetPosition(), paused);

    player->Resume();
    EXPECT_TRUE(player->PollTimer()->isActive());
    EXPECT_EQ(player->GetPlayState(), PS_Playing);
    EXPECT_NO_THROW(player->Seek(30000));
    EXPECT_EQ(player->GetPlayState(), PS_Playing);
    EXPECT_TRUE(WaitForPosition(30000));

    player->Stop();
    EXPECT_EQ(player->GetPlayState(), PS_Opened);
    EXPECT_FALSE(player->PollTimer()->isActive());
    player->Close();
    EXPECT_EQ(player->GetPlayState(), PS_Ready);
    EXPECT_EQ(player->GetLength(), 0);
}

// Playing runs as fast as the decoder in these output modes, so the stream may already
// have ended when playback is paused; what each tick must do follows from the position
// and the end-of-stream flag seen while paused.
TEST_F(ComponentWithEngine, TimerTickReportsAChangedPositionOnce)
{
    OPEN_OR_SKIP(40);
    Events events(*player);
    const int opened = player->GetPosition();
    TTaramil::LastReportedPos = opened;
    player->TimerTick();
    EXPECT_TRUE(events.positions.empty());

    player->Play();
    ASSERT_TRUE(PauseAfterPosition(opened + 1));
    const int paused = player->GetPosition();
    const bool ended = player->GetEndOfStream();

    player->TimerTick();
    EXPECT_EQ(events.positions, (std::vector<int>{paused}));
    EXPECT_EQ(TTaramil::LastReportedPos, paused);
    EXPECT_EQ(events.ends, ended ? 1 : 0);
    if (!ended) {
        player->TimerTick();
        EXPECT_EQ(events.positions, (std::vector<int>{paused}));
        EXPECT_EQ(player->GetPlayState(), PS_Paused);
    }
}

TEST_F(ComponentWithEngine, PollTimerStopsAtTheEndOfTheStream)
{
    OPEN_OR_SKIP(1, true);
    Events events(*player);
    ASSERT_TRUE(RunEventsUntil([&] { return events.ends > 0; }, 30000));
    EXPECT_EQ(player->GetPlayState(), PS_Opened);
    EXPECT_FALSE(player->PollTimer()->isActive());
    EXPECT_FALSE(events.positions.empty());
    EXPECT_GT(QFileInfo(dir.filePath("out.wav")).size(), 44);

    // The file stays open: playing again starts over.
    player->Play();
    EXPECT_EQ(player->GetPlayState(), PS_Playing);
}

TEST_F(ComponentWithEngine, EndPosStopsPlaybackAtTheFirstTickPastIt)
{
    player->SetOutputMode(TTaramil::OP_None);
    OPEN_OR_SKIP(40);
    Events events(*player);
    player->Play();
    ASSERT_TRUE(PauseAfterPosition(1));
    const int paused = player->GetPosition();
    const bool ended = player->GetEndOfStream();

    if (!ended) {
        player->SetEndPos(paused + 1);
        player->TimerTick();
        EXPECT_EQ(events.ends, 0);
        EXPECT_EQ(player->GetPlayState(), PS_Paused);
    }

    player->SetEndPos(paused);
    player->TimerTick();
    // Once for EndPos, and once more when the stream had also ended.
    EXPECT_EQ(events.ends, ended ? 2 : 1);
    EXPECT_EQ(player->GetPlayState(), PS_Opened);
    EXPECT_FALSE(player->PollTimer()->isActive());
}

TEST_F(ComponentWithEngine, TagOfAFileWithAndWithoutOne)
{
    const auto block = TagBlock("Conformance", "Orvane", "Layer II", "1994", "fl11", ' ');
    for (const bool tagged : {true, false}) {
        SCOPED_TRACE(tagged ? "tagged" : "untagged");
        const QString file = WriteStream(2, tagged ? &block : nullptr);
        if (file.isEmpty())
            GTEST_SKIP() << "conformance streams absent: " << kVectorsDir;
        player->SetInputFilename(file);
        player->Open();
        const TagInfo &tag = player->tagInfo();
        EXPECT_EQ(tag.Valid, tagged);
        if (tagged) {
            // The engine ends each text inside its field (and the year with the comment's
            // first byte); the component copies the fields as the engine hands them.
            auto field = [&](int offset, int width) {
                std::string text(reinterpret_cast<const char *>(block.data()) + offset,
                                 static_cast<std::size_t>(width));
                for (int end : {32, 62, 92, 97, 126})
                    if (end >= offset && end < offset + width)
                        text[static_cast<std::size_t>(end - offset)] = '\0';
                return text;
            };
            EXPECT_EQ(tag.Title, field(3, 30));
            EXPECT_EQ(tag.Artist, field(33, 30));
            EXPECT_EQ(tag.Album, field(63, 30));
            EXPECT_EQ(tag.Year, "1994");
            EXPECT_EQ(tag.Comment, field(97, 30));
            EXPECT_EQ(tag.Title.substr(0, 13), "Conformance  ");
            EXPECT_EQ(tag.Comment.substr(1, 5), "l11  ");
        } else {
            EXPECT_TRUE(tag.Title.empty());
            EXPECT_TRUE(tag.Year.empty());
        }
        player->Close();
    }
}

TEST_F(ComponentWithEngine, UnreadableFileRaisesStreamFailureAndTheNextOpenRecovers)
{
    player->SetInputFilename(dir.filePath("missing.mp3"));
    try {
        player->Open();
        FAIL() << "opening a missing file raised nothing";
    } catch (const TMPEGError &error) {
        EXPECT_STREQ(error.what(), "Stream failure!");
        EXPECT_EQ(error.ErrorCode(), 5);
    }
    EXPECT_EQ(player->GetPlayState(), PS_Opened);

    OPEN_OR_SKIP(1); // closes the failed file first
    EXPECT_EQ(player->GetPlayState(), PS_Opened);
    EXPECT_GT(player->GetLength(), 0);
}

TEST_F(ComponentWithEngine, UnloadWhilePausedWindsDown)
{
    OPEN_OR_SKIP(40, true);
    player->Pause();
    ASSERT_EQ(player->GetPlayState(), PS_Paused);
    player->UnloadEngine();
    EXPECT_FALSE(player->EngineLoaded());
    EXPECT_FALSE(player->PollTimer()->isActive());
}

} // namespace
