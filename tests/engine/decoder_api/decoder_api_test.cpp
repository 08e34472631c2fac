// The decoding library's interface: every error code with its own text, the callback
// reader over a seekable stream and over a pipe, the tags, volume and arguments.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <thread>

#include "decoder_api_support.h"

namespace {

using namespace decoder_api_test;

// 30 frames of Layer I, 44.1 kHz stereo (384 samples each): a square wave in two of
// every three, silence in the third.
constexpr size_t kStreamSamples = 30 * 384;
// Every third frame (i = 2, 5, 8 and so on) is the quiet one, so 20 loud and 10 quiet frames make
// up the 30. The tests expect exactly kStreamSamples sample frames from it, 30 * 384 = 11520;
// change the loop count and that constant together.
fixture::Bytes LayerOneStream() {
    const fixture::FrameParams params{3, 1, 10, 0, 0, 0, 0, false};
    fixture::Bytes out;
    for (int i = 0; i < 30; ++i)
        fixture::Append(out, i % 3 == 2 ? fixture::Frame(params) : fixture::LoudLayer1Frame(params));
    return out;
}

// Walks a table of openings, then the argument checks of the single functions, then the error
// texts. The order matters from the argument part on, because the later checks need the decoder
// opened from the good stream.
TEST(DecoderApi, EachFailureHasItsOwnCodeAndText) {
    fixture::TempDir dir;
    const std::string good = dir.Write("good.mp2", LayerOneStream());
    const std::string empty = dir.Write("empty.mp3", {});
    const std::string text = dir.Write("notes.mp3", fixture::Bytes(3000, 'a'));
    const std::string wav = dir.Write("sound.wav", fixture::RiffWave(4000, 1));  // PCM

    const struct {
        const char *what;
        std::string path;
        unsigned flags;
        int code;
    } cases[] = {
        {"a stream", good, 0, TARAMIL2DEC_OK},
        {"missing file", dir.Path("missing.mp3"), 0, TARAMIL2DEC_ERR_NOT_FOUND},
        {"missing folder", dir.Path("no/such.mp3"), 0, TARAMIL2DEC_ERR_NOT_FOUND},
        {"folder", dir.Path(""), 0, TARAMIL2DEC_ERR_NOT_A_FILE},
        {"empty file", empty, 0, TARAMIL2DEC_ERR_NO_AUDIO},
        {"text", text, 0, TARAMIL2DEC_ERR_NO_AUDIO},
        {"WAV file", wav, 0, TARAMIL2DEC_ERR_NO_AUDIO},
        {"unknown flag", good, 0x100, TARAMIL2DEC_ERR_BAD_ARGUMENT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        taramil2dec *dec = reinterpret_cast<taramil2dec *>(&dir);  // must be overwritten
        // The second open, in the message, runs only when the expectation fails.
        EXPECT_EQ(taramil2dec_open_file(c.path.c_str(), c.flags, &dec), c.code)
            << taramil2dec_error_text(taramil2dec_open_file(c.path.c_str(), c.flags, &dec));
        // A handle comes back exactly when the open succeeds. In the failing cases the garbage
        // pointer must have become null, or the close below would be handed the address of `dir`.
        EXPECT_EQ(dec != nullptr, c.code == TARAMIL2DEC_OK);
        taramil2dec_close(dec);
        // The folder has no bytes to read, and the flag case is about the flag rather than the
        // contents, so neither has a counterpart in memory.
        if (c.path != dir.Path("") && c.flags == 0) {
            // The same bytes from memory give the same answer (a name cannot be missing).
            const fixture::Bytes bytes = fixture::ReadFile(c.path);
            // Leaves out the missing files, whose error belongs to the path. The empty file stays
            // in: zero bytes from memory must also give NO_AUDIO.
            if (c.code == TARAMIL2DEC_OK || c.code == TARAMIL2DEC_ERR_NO_AUDIO) {
                EXPECT_EQ(taramil2dec_open_memory(bytes.data(), bytes.size(), 0, &dec), c.code);
                taramil2dec_close(dec);
            }
        }
    }
    if (geteuid() != 0) {  // root reads any file
        const std::string locked = dir.Write("locked.mp2", LayerOneStream());
        // With no permission bits left the file still exists, so the answer must be NO_ACCESS and
        // not NOT_FOUND.
        chmod(locked.c_str(), 0);
        taramil2dec *dec = nullptr;
        EXPECT_EQ(taramil2dec_open_file(locked.c_str(), 0, &dec), TARAMIL2DEC_ERR_NO_ACCESS);
    }

    // Arguments.
    taramil2dec *dec = nullptr;
    EXPECT_EQ(taramil2dec_open_file(nullptr, 0, &dec), TARAMIL2DEC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(taramil2dec_open_file(good.c_str(), 0, nullptr), TARAMIL2DEC_ERR_BAD_ARGUMENT);
    // A null pointer is a bad argument only when a size comes with it; with size 0, as in the next
    // check, it counts as an empty stream without audio.
    EXPECT_EQ(taramil2dec_open_memory(nullptr, 10, 0, &dec), TARAMIL2DEC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(taramil2dec_open_memory(nullptr, 0, 0, &dec), TARAMIL2DEC_ERR_NO_AUDIO);
    EXPECT_EQ(taramil2dec_open_callbacks(nullptr, nullptr, 0, &dec), TARAMIL2DEC_ERR_BAD_ARGUMENT);
    const taramil2dec_io noRead = {nullptr, nullptr};
    EXPECT_EQ(taramil2dec_open_callbacks(&noRead, nullptr, 0, &dec), TARAMIL2DEC_ERR_BAD_ARGUMENT);
    // Starts at 1 so that the check for 0 below proves the failing read wrote the count.
    size_t frames = 1;
    int16_t pcm[2];
    EXPECT_EQ(taramil2dec_read_s16(nullptr, pcm, 1, &frames), TARAMIL2DEC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(frames, 0u);
    EXPECT_EQ(taramil2dec_get_info(nullptr, nullptr), TARAMIL2DEC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(taramil2dec_seek(nullptr, 0), TARAMIL2DEC_ERR_BAD_ARGUMENT);
    ASSERT_EQ(taramil2dec_open_file(good.c_str(), 0, &dec), TARAMIL2DEC_OK);
    EXPECT_EQ(taramil2dec_read_s16(dec, nullptr, 5, &frames), TARAMIL2DEC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(taramil2dec_set_volume(dec, -1), TARAMIL2DEC_ERR_BAD_ARGUMENT);
    float gains[32];
    std::fill(gains, gains + 32, 1.0f);
    // One negative gain among 32 valid ones is enough to have the whole set refused.
    gains[3] = -1;
    EXPECT_EQ(taramil2dec_set_equalizer(dec, gains), TARAMIL2DEC_ERR_BAD_ARGUMENT);
    // Positions run from 0 to 11519, so the length itself is the first one out of range.
    EXPECT_EQ(taramil2dec_seek(dec, kStreamSamples), TARAMIL2DEC_ERR_SEEK_RANGE);
    // The stream was written without tags, so even index 0 names none.
    EXPECT_EQ(taramil2dec_tag(dec, 0, nullptr, nullptr, nullptr), TARAMIL2DEC_ERR_BAD_ARGUMENT);
    taramil2dec_close(dec);
    taramil2dec_close(nullptr);

    // A text per code, each its own; an unknown code has one too.
    std::set<std::string> texts;
    // Relies on the codes being consecutive from TARAMIL2DEC_OK up to
    // TARAMIL2DEC_ERR_NOT_SEEKABLE. A code added after that one is checked only if this bound
    // moves with it.
    for (int code = TARAMIL2DEC_OK; code <= TARAMIL2DEC_ERR_NOT_SEEKABLE; ++code) {
        const std::string text = taramil2dec_error_text(code);
        EXPECT_NE(text, "unknown error") << code;
        texts.insert(text);
    }
    // Two codes sharing a text would collapse into one set entry and leave the count short. The +
    // 1 counts TARAMIL2DEC_OK, which must be 0 for this to hold.
    EXPECT_EQ(texts.size(), size_t(TARAMIL2DEC_ERR_NOT_SEEKABLE + 1));
    EXPECT_STREQ(taramil2dec_error_text(999), "unknown error");
    EXPECT_STREQ(taramil2dec_error_text(TARAMIL2DEC_ERR_NO_AUDIO), "no MPEG audio stream found");
    EXPECT_EQ(taramil2dec_version(), TARAMIL2DEC_VERSION);
}

// A stream read through the program's own functions: a FILE with seeks, and a pipe.
long ReadFd(void *user, void *to, size_t count) {
    // read() already reports as the callback does: the byte count, 0 at the end, -1 on an error.
    // `user` points to the descriptor, so that int must stay alive while the library reads.
    return long(read(*static_cast<int *>(user), to, count));
}
long ReadFile(void *user, void *to, size_t count) {
    FILE *f = static_cast<FILE *>(user);
    const size_t n = std::fread(to, 1, count, f);
    // Bytes that arrived before an error are handed over first; -1 is returned only when nothing
    // was read and the error flag is set. Otherwise 0 means the end.
    return n == 0 && std::ferror(f) ? -1 : long(n);
}
// Returns the new absolute position, not fseek's 0. `whence` goes to fseek unchanged, so it has to
// carry the SEEK_ values.
int64_t SeekFile(void *user, int64_t offset, int whence) {
    FILE *f = static_cast<FILE *>(user);
    if (std::fseek(f, long(offset), whence) != 0) return -1;
    return std::ftell(f);
}
long FailingRead(void *, void *, size_t) { return -1; }

TEST(DecoderApi, CallbacksReadSeekableStreamsAndPipes) {
    fixture::TempDir dir;
    // The leading tag moves the audio away from offset 0, and the trailing one puts the title and
    // artist behind the last frame.
    fixture::Bytes bytes = fixture::Id3v2(fixture::Bytes(300, 0), 3);
    fixture::Append(bytes, LayerOneStream());
    fixture::Append(bytes, fixture::Id3v1("Piped", "Writer"));
    const std::string path = dir.Write("stream.mp2", bytes);
    const Decoded expected = DecodeFile(path);
    ASSERT_EQ(expected.code, TARAMIL2DEC_OK);
    // Stereo, so 11520 * 2 = 23040 values; neither tag may add any.
    ASSERT_EQ(expected.pcm.size(), kStreamSamples * 2);

    // Seekable: the reads and a seek back.
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    const taramil2dec_io fileIo = {ReadFile, SeekFile};
    taramil2dec *dec = nullptr;
    ASSERT_EQ(taramil2dec_open_callbacks(&fileIo, f, 0, &dec), TARAMIL2DEC_OK);
    EXPECT_STREQ(taramil2dec_tag_value(dec, "title"), "Piped");
    ASSERT_EQ(taramil2dec_seek(dec, 10000), TARAMIL2DEC_OK);
    std::vector<int16_t> piece(2 * 500);
    size_t frames = 0;
    ASSERT_EQ(taramil2dec_read_s16(dec, piece.data(), 500, &frames), TARAMIL2DEC_OK);
    // Position 10000 counts sample frames, while the vector holds interleaved values, hence the
    // offset 20000.
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), expected.pcm.begin() + 20000));
    // ReadAll goes on from the current position, so the decoder must be rewound to match the whole
    // of `expected`. ReadAll also closes the decoder, which is why the FILE is closed only after
    // it.
    ASSERT_EQ(taramil2dec_seek(dec, 0), TARAMIL2DEC_OK);
    const Decoded fromFile = ReadAll(dec, TARAMIL2DEC_OK);
    EXPECT_TRUE(fromFile.pcm == expected.pcm);
    std::fclose(f);

    // A pipe that a writer fills bit by bit: read to its end at the open, then all as
    // from a file (the tag at its end too).
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The writing needs its own thread: a pipe holds a limited amount, and a write to a full one
    // blocks until somebody reads.
    std::thread writer([&] {
        for (size_t at = 0; at < bytes.size(); at += 1000) {
            const size_t n = std::min<size_t>(1000, bytes.size() - at);
            if (write(fds[1], bytes.data() + at, n) != ssize_t(n)) break;
        }
        // Closing the write end is what gives the reader its end of stream; without it the open
        // would wait forever.
        close(fds[1]);
    });
    const taramil2dec_io pipeIo = {ReadFd, nullptr};
    const int code = taramil2dec_open_callbacks(&pipeIo, &fds[0], 0, &dec);
    // Joined before `code` is asserted, because a failing ASSERT returns from the test and
    // destroying a joinable thread terminates the program.
    writer.join();
    close(fds[0]);
    ASSERT_EQ(code, TARAMIL2DEC_OK);
    EXPECT_STREQ(taramil2dec_tag_value(dec, "artist"), "Writer");
    // Seeking works even with no seek callback and the read end already closed, since the open
    // took in the whole pipe.
    ASSERT_EQ(taramil2dec_seek(dec, 5000), TARAMIL2DEC_OK);
    ASSERT_EQ(taramil2dec_seek(dec, 0), TARAMIL2DEC_OK);
    const Decoded fromPipe = ReadAll(dec, TARAMIL2DEC_OK);
    EXPECT_TRUE(fromPipe.pcm == expected.pcm);

    // A read that fails.
    const taramil2dec_io failing = {FailingRead, nullptr};
    EXPECT_EQ(taramil2dec_open_callbacks(&failing, nullptr, 0, &dec), TARAMIL2DEC_ERR_UNREADABLE);
    // The handle still held the decoder that ReadAll closed, so null here shows that the failed
    // open reset it.
    EXPECT_EQ(dec, nullptr);
}

// An ID3v2.3 text frame.
fixture::Bytes TextFrame(const char *id, uint8_t encoding, const fixture::Bytes &text) {
    fixture::Bytes f(id, id + 4);
    // The size counts the encoding byte but not the ten-byte header, and is written high byte
    // first: four bytes of text give 5, stored as 00 00 00 05.
    const uint32_t size = uint32_t(text.size() + 1);
    for (int k = 3; k >= 0; --k) f.push_back(uint8_t(size >> (8 * k)));
    f.push_back(0);
    f.push_back(0);
    f.push_back(encoding);
    fixture::Append(f, text);
    return f;
}

TEST(DecoderApi, TagsComeAsUtf8TextFromId3v2ApeAndId3v1) {
    fixture::Bytes body = TextFrame("TIT2", 0, {'C', 'a', 'f', 0xE9});  // Latin-1
    // UTF-16 with a byte-order mark: "Ünë".
    fixture::Append(body, TextFrame("TPE1", 1, {0xFF, 0xFE, 0xDC, 0x00, 0x6E, 0x00, 0xEB, 0x00}));
    fixture::Append(body, TextFrame("TALB", 3, {'A', 'l', 'b', 'u', 'm'}));
    // The zero byte separates the description from the value, which gives the key TXXX:Mood and
    // the value calm.
    fixture::Append(body, TextFrame("TXXX", 3, {'M', 'o', 'o', 'd', 0, 'c', 'a', 'l', 'm'}));
    // A picture frame with four bytes of content. It is not text, so it must be missing from the
    // list below.
    fixture::Bytes apic = {'A', 'P', 'I', 'C', 0, 0, 0, 4, 0, 0, 1, 2, 3, 4};
    fixture::Append(body, apic);
    body.resize(body.size() + 20, 0);  // padding
    fixture::Bytes bytes = fixture::Id3v2(body, 3);
    fixture::Append(bytes, LayerOneStream());
    fixture::Append(bytes, fixture::ApeTag(true, "Composer", "Someone"));
    fixture::Append(bytes, fixture::Id3v1("Old Title", "Old Artist"));

    taramil2dec *dec = nullptr;
    ASSERT_EQ(taramil2dec_open_memory(bytes.data(), bytes.size(), 0, &dec), TARAMIL2DEC_OK);
    std::vector<std::string> fields;
    for (int i = 0; i < taramil2dec_tag_count(dec); ++i) {
        const char *source = nullptr, *key = nullptr, *value = nullptr;
        ASSERT_EQ(taramil2dec_tag(dec, i, &source, &key, &value), TARAMIL2DEC_OK);
        fields.push_back(std::string(source) + " " + key + "=" + value);
    }
    // The order is part of the check: ID3v2 in frame order, then APE, then ID3v1.
    const std::vector<std::string> expected = {
        "ID3v2 TIT2=Caf\xC3\xA9", "ID3v2 TPE1=\xC3\x9Cn\xC3\xAB", "ID3v2 TALB=Album",
        "ID3v2 TXXX:Mood=calm",   "APE Composer=Someone",         "ID3v1 title=Old Title",
        "ID3v1 artist=Old Artist", "ID3v1 genre=12"};
    EXPECT_EQ(fields, expected);
    // The first of the names that mean the same: the ID3v2 title before the ID3v1 one.
    EXPECT_STREQ(taramil2dec_tag_value(dec, "title"), "Caf\xC3\xA9");
    // A frame's own name works as well as the common one.
    EXPECT_STREQ(taramil2dec_tag_value(dec, "TALB"), "Album");
    EXPECT_STREQ(taramil2dec_tag_value(dec, "composer"), "Someone");
    EXPECT_STREQ(taramil2dec_tag_value(dec, "genre"), "12");  // the ID3v1 genre's number
    // The composer exists only in the APE tag, and asking by the ID3v2 frame name must not find it
    // there.
    EXPECT_EQ(taramil2dec_tag_value(dec, "TCOM"), nullptr);
    // The tags are no sound: the same samples as the bare stream.
    const Decoded tagged = ReadAll(dec, TARAMIL2DEC_OK);
    const fixture::Bytes bare = LayerOneStream();
    EXPECT_TRUE(tagged.pcm == DecodeMemory(bare).pcm);
}

TEST(DecoderApi, VolumeAndEqualizerApplyToTheFramesThatFollow) {
    const fixture::Bytes bytes = LayerOneStream();
    const Decoded unity = DecodeMemory(bytes);
    taramil2dec *dec = nullptr;
    ASSERT_EQ(taramil2dec_open_memory(bytes.data(), bytes.size(), TARAMIL2DEC_COPY_MEMORY, &dec), TARAMIL2DEC_OK);
    // Set before the first read, so it covers the whole stream.
    ASSERT_EQ(taramil2dec_set_volume(dec, 0), TARAMIL2DEC_OK);
    const Decoded silent = ReadAll(dec, TARAMIL2DEC_OK);
    EXPECT_EQ(silent.pcm.size(), unity.pcm.size());
    EXPECT_TRUE(std::all_of(silent.pcm.begin(), silent.pcm.end(), [](int16_t s) { return s == 0; }));
    // Without a nonzero sample at unity volume the silence found above would prove nothing.
    bool loud = false;
    for (int16_t s : unity.pcm) loud |= s != 0;
    EXPECT_TRUE(loud);

    float mute[32] = {};
    ASSERT_EQ(taramil2dec_open_memory(bytes.data(), bytes.size(), 0, &dec), TARAMIL2DEC_OK);
    ASSERT_EQ(taramil2dec_set_equalizer(dec, mute), TARAMIL2DEC_OK);
    // No frame is decoded between the two calls, so the muting set must leave no trace in the
    // output.
    ASSERT_EQ(taramil2dec_set_equalizer(dec, nullptr), TARAMIL2DEC_OK);  // off again
    EXPECT_TRUE(ReadAll(dec, TARAMIL2DEC_OK).pcm == unity.pcm);
}

}  // namespace
