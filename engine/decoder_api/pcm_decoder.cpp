#include "decoder_api/pcm_decoder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numeric>
#include <new>

#include "synthesis/synth_lanes.h"

namespace taramil {

namespace {

// Frames decoded and dropped at least in front of a seek's target: one gives the Layer
// III overlap of the target's first granule, two give the synthesis its 512 samples of
// history even for Layer I's 384-sample frames.
constexpr uint32_t kPrerollFrames = 2;
// Layer III frames also take main data from the frames before them. The reader's seek
// restores the reservoir of the frame it stops at, but a frame may reach further back
// than its predecessor did: frames whose data span twice the reservoir's reach are
// decoded in front as well, so that every reservoir the target needs has been built as a
// continuous decoding builds it.
constexpr uint32_t kMaxPrerollFrames = 48;

uint32_t PrerollFrames(const FrameHeader &h, uint32_t frameBytes) {
    if (h.layer != 3) return kPrerollFrames;
    const uint32_t sideInfo = h.lsf ? (h.channelCount == 1 ? 9 : 17) : (h.channelCount == 1 ? 17 : 32);
    const uint32_t mainBytes = frameBytes > 4 + sideInfo + 16 ? frameBytes - 4 - sideInfo : 16;
    return std::min(kMaxPrerollFrames, kPrerollFrames + (2 * kReservoirReach + mainBytes - 1) / mainBytes);
}
constexpr int32_t kMaxVolume = 1 << 20;
// Waits of 500 ms for the frame index before a seek: two minutes at most.
constexpr int kIndexWaits = 240;

// The frames that stood in `passed` bytes passed over for damage, at the length of the
// frame found after them: at least one.
uint64_t LostFrames(uint64_t passed, uint64_t frameBytes) {
    frameBytes = std::max<uint64_t>(frameBytes, 1);
    return std::max<uint64_t>(1, (passed + frameBytes / 2) / frameBytes);
}

int FileErrorCode(platform::FileError error) {
    switch (error) {
    case platform::FileError::NotFound: return TARAMIL2DEC_ERR_NOT_FOUND;
    case platform::FileError::NoAccess: return TARAMIL2DEC_ERR_NO_ACCESS;
    case platform::FileError::NotRegular: return TARAMIL2DEC_ERR_NOT_A_FILE;
    default: return TARAMIL2DEC_ERR_UNREADABLE;
    }
}

}  // namespace

int PcmDecoder::OpenFile(const char *path, unsigned flags, std::unique_ptr<PcmDecoder> &out) {
    platform::FileError error = platform::FileError::None;
    std::unique_ptr<ByteSource> source = FileByteSource::Open(path, error);
    if (!source) return FileErrorCode(error);
    return Start(std::move(source), {}, flags, out);
}

int PcmDecoder::OpenMemory(const void *data, size_t size, unsigned flags, std::unique_ptr<PcmDecoder> &out) {
    std::vector<uint8_t> owned;
    const auto *bytes = static_cast<const uint8_t *>(data);
    if (flags & TARAMIL2DEC_COPY_MEMORY) {
        try {
            owned.assign(bytes, bytes + size);
        } catch (const std::bad_alloc &) {
            return TARAMIL2DEC_ERR_OUT_OF_MEMORY;
        }
        bytes = owned.data();
    }
    // The vector's buffer moves with it into the decoder: the span stays valid.
    std::unique_ptr<ByteSource> source(new (std::nothrow) MemoryByteSource({bytes, size}));
    if (!source) return TARAMIL2DEC_ERR_OUT_OF_MEMORY;
    return Start(std::move(source), std::move(owned), flags, out);
}

int PcmDecoder::OpenCallbacks(const taramil2dec_io &io, void *user, unsigned flags,
                              std::unique_ptr<PcmDecoder> &out) {
    if (io.seek) {
        bool failed = false;
        std::unique_ptr<ByteSource> source = CallbackByteSource::Open(io, user, failed);
        if (!source) return failed ? TARAMIL2DEC_ERR_UNREADABLE : TARAMIL2DEC_ERR_OUT_OF_MEMORY;
        return Start(std::move(source), {}, flags, out);
    }
    std::vector<uint8_t> bytes;
    bool outOfMemory = false;
    if (!CallbackByteSource::ReadAll(io, user, bytes, outOfMemory))
        return outOfMemory ? TARAMIL2DEC_ERR_OUT_OF_MEMORY : TARAMIL2DEC_ERR_UNREADABLE;
    std::unique_ptr<ByteSource> source(new (std::nothrow) MemoryByteSource(bytes));
    if (!source) return TARAMIL2DEC_ERR_OUT_OF_MEMORY;
    return Start(std::move(source), std::move(bytes), flags, out);
}

int PcmDecoder::OpenStream(const taramil2dec_io &io, void *user, unsigned flags, uint32_t icyInterval,
                           std::unique_ptr<PcmDecoder> &out) {
    auto *stream = new (std::nothrow) StreamByteSource(io, user, icyInterval);
    if (!stream) return TARAMIL2DEC_ERR_OUT_OF_MEMORY;
    std::unique_ptr<ByteSource> source(stream);
    const int code = Start(std::move(source), {}, flags, out);
    if (code == TARAMIL2DEC_OK) out->m_stream = stream;
    return code;
}

const char *PcmDecoder::StreamTitle(uint64_t &changes) {
    changes = 0;
    if (!m_stream) return nullptr;
    changes = m_stream->TitleChanges();
    if (changes == 0) return nullptr;
    m_title = m_stream->Title();
    return m_title.c_str();
}

int PcmDecoder::Start(std::unique_ptr<ByteSource> source, std::vector<uint8_t> owned, unsigned flags,
                      std::unique_ptr<PcmDecoder> &out) {
    std::unique_ptr<PcmDecoder> d(new (std::nothrow) PcmDecoder);
    if (!d) return TARAMIL2DEC_ERR_OUT_OF_MEMORY;
    d->m_owned = std::move(owned);
    auto *watched = new (std::nothrow) WatchedByteSource(std::move(source));
    if (!watched) return TARAMIL2DEC_ERR_OUT_OF_MEMORY;
    d->m_source = watched;
    d->m_input = InputStream::FromSource(std::unique_ptr<ByteSource>(watched));
    if (!d->m_input) return TARAMIL2DEC_ERR_OUT_OF_MEMORY;
    try {
        d->m_pcm.reserve(2 * 4096);
    } catch (const std::bad_alloc &) {
        return TARAMIL2DEC_ERR_OUT_OF_MEMORY;
    }

    InputStream &in = *d->m_input;
    ReadResult r;
    do {
        r = in.ReadFrame(d->m_header);
    } while (r != ReadResult::kFrame && !IsEnd(r) && !in.reader.AtEndOfFile());
    if (r != ReadResult::kFrame)
        return watched->Failed() ? TARAMIL2DEC_ERR_UNREADABLE : TARAMIL2DEC_ERR_NO_AUDIO;
    d->m_decoder.SetSumsOutput(true);
    d->m_roundS16 = (flags & TARAMIL2DEC_ROUND_S16) != 0;
    d->m_first = d->m_header;
    d->m_formatRate = FrequencyTable[d->m_first.samplingIndex];
    d->m_frameCounter = 1;
    d->m_outputChannels = (flags & TARAMIL2DEC_NATIVE_CHANNELS) && d->m_first.channelCount == 1 ? 1 : 2;

    const VbrHeader &vbr = in.reader.Vbr();
    if (!(flags & TARAMIL2DEC_NO_GAPLESS) && vbr.encoderDelay >= 0 && vbr.encoderPadding >= 0) {
        d->m_gapless = true;
        d->m_frontTrim = uint32_t(vbr.encoderDelay) + kDecoderDelay;
        d->m_endTrim = uint32_t(std::max<int32_t>(0, vbr.encoderPadding - int32_t(kDecoderDelay)));
    }
    d->m_skip = d->m_frontTrim;
    if (!d->m_tags.Read(*watched, in.Tags())) return TARAMIL2DEC_ERR_OUT_OF_MEMORY;
    out = std::move(d);
    return TARAMIL2DEC_OK;
}

bool PcmDecoder::DecodeNextFrame() {
    if (m_ended) return false;
    const uint64_t passedBefore = m_input->reader.BytesPassedOver();
    if (!m_firstPending) {
        for (;;) {
            const ReadResult r = m_input->ReadFrame(m_header);
            if (r == ReadResult::kFrame) break;
            if (IsEnd(r) || m_input->reader.AtEndOfFile()) {
                m_ended = true;
                // The scan's verdict when there is one: the length it gave counts on it (and
                // after a seek the reads have not seen every frame).
                m_cutShort = m_scanned ? m_scanCutShort
                                       : CutShort(m_input->reader, m_frameCounter, m_damage.skipped_frames);
                m_damage.cut_short = m_cutShort;
                return false;
            }
        }
        ++m_frameCounter;
    }
    m_firstPending = false;
    const DecodedFrame decoded = m_decoder.DecodeFrame(m_header, m_input->bits);
    // The synthesis's sums: the 16-bit samples are cut from them as the engine cuts its
    // own, the float samples are them scaled (see Give).
    const std::span<const float> sums = decoded.sums;
    if (m_preroll > 0) {
        --m_preroll;
        return true;
    }
    CountDamage(passedBefore, decoded);
    const size_t frames = sums.size() / 2;
    const size_t dropped = size_t(std::min<uint64_t>(m_skip, frames));
    m_skip -= dropped;
    if (frames > dropped) {
        // Compacts what has been given before the buffer grows.
        if (m_pcmRead > 0) {
            m_pcm.erase(m_pcm.begin(), m_pcm.begin() + ptrdiff_t(m_pcmRead * 2));
            if (m_changeAt != kNoChange) m_changeAt -= m_pcmRead;
            m_pcmRead = 0;
        }
        // A frame at another rate than the samples before it starts a change of format
        // (the reads do not decode on while one is waiting: at most one waits).
        const uint32_t rate = FrequencyTable[m_header.samplingIndex];
        if (rate != (m_changeAt != kNoChange ? m_nextRate : m_formatRate)) {
            m_changeAt = m_pcm.size() / 2;
            m_nextRate = rate;
        }
        const size_t at = m_pcm.size();
        try {
            m_pcm.resize(at + (frames - dropped) * 2);
        } catch (const std::bad_alloc &) {
            return false;
        }
        std::memcpy(m_pcm.data() + at, sums.data() + dropped * 2, (frames - dropped) * 2 * sizeof(float));
    }
    return true;
}

size_t PcmDecoder::Ready() const {
    // Up to a change of format: the samples after it wait until it has been reported (the
    // end's padding lies in the last part).
    if (m_changeAt != kNoChange) return m_changeAt - m_pcmRead;
    const size_t held = m_pcm.size() / 2 - m_pcmRead;
    if (!m_ended) return held > m_endTrim ? held - m_endTrim : 0;
    // A stream cut short has no padding at its end: what it holds is all sound.
    if (m_cutShort) return held;
    return held > m_endTrim ? held - m_endTrim : 0;
}

bool PcmDecoder::CutShort(const FrameReader &reader, uint64_t frames, uint64_t lostFrames) const {
    const uint32_t announced = reader.Vbr().frames;
    // The frames lost to damage are estimated from the bytes passed over: a frame or two
    // either way.
    constexpr uint64_t kEstimateSlack = 2;
    return announced != 0 && frames + lostFrames + kEstimateSlack < announced;
}

void PcmDecoder::CountDamage(uint64_t passedBefore, const DecodedFrame &decoded) {
    if (m_frameCounter <= m_furthestFrame) return;
    m_furthestFrame = m_frameCounter;
    const uint32_t samples = SamplesPerFrame(m_header);
    const uint64_t passed = m_input->reader.BytesPassedOver() - passedBefore;
    if (passed > 0) {
        // The frames that stood there, at the length of the frame found after them.
        const uint64_t lost = LostFrames(passed, m_input->bits.dataLength + 4);
        m_damage.skipped_bytes += passed;
        m_damage.skipped_frames += lost;
        m_damage.samples_left_out += lost * samples;
    }
    const uint64_t given = decoded.pcm.size() / 4;
    if (!decoded.sound) {
        ++m_damage.damaged_frames;
        if (given < samples) m_damage.samples_left_out += samples - given;
    }
}

void PcmDecoder::GetDamage(taramil2dec_damage &damage) const { damage = m_damage; }

namespace {

// Window sums (full scale 32768) to samples: 16-bit ones as the engine cuts them from the
// same sums (truncated toward zero, saturated), or rounded to nearest; floats scaled to
// full scale 1.0, unclipped (a NaN, which valid streams never give, becomes 0 as in the
// 16-bit samples).
void Give(float y, int16_t &to, bool round) {
    if (round) y = std::nearbyint(y);
    to = int16_t(ToPcm16(y));
}
void Give(float y, float &to, bool) { to = y == y ? y * (1.0f / 32768.0f) : 0.0f; }

// `n` samples at once; the engine's cut four at a time on float lanes (the same
// conversion as the synthesis's own, which its tests hold equal to ToPcm16).
void GiveAll(const float *from, int16_t *to, size_t n, bool round) {
    size_t i = 0;
    if (!round) {
        using S4 = int16_t __attribute__((vector_size(8)));
        for (; i + 4 <= n; i += 4) {
            lanes::F4 v;
            std::memcpy(&v, from + i, sizeof v);
            const S4 r = __builtin_convertvector(lanes::ToPcm16Lanes<4>(v), S4);
            std::memcpy(to + i, &r, sizeof r);
        }
    }
    for (; i < n; ++i) Give(from[i], to[i], round);
}
void GiveAll(const float *from, float *to, size_t n, bool) {
    for (size_t i = 0; i < n; ++i) Give(from[i], to[i], false);
}

}  // namespace

int PcmDecoder::Read(int16_t *pcm, size_t maxFrames, size_t &frames) { return ReadTo(pcm, maxFrames, frames); }
int PcmDecoder::Read(float *pcm, size_t maxFrames, size_t &frames) { return ReadTo(pcm, maxFrames, frames); }

template <class Sample>
int PcmDecoder::ReadTo(Sample *pcm, size_t maxFrames, size_t &frames) {
    frames = 0;
    while (frames < maxFrames) {
        if (m_changeAt == m_pcmRead) {
            // The samples of the old format are all given: a read that gave some ends
            // here; the next one reports the change and gives none.
            if (frames > 0) return TARAMIL2DEC_OK;
            m_formatRate = m_nextRate;
            m_changeAt = kNoChange;
            return TARAMIL2DEC_FORMAT_CHANGED;
        }
        const size_t ready = Ready();
        if (ready > 0) {
            const size_t n = std::min(ready, maxFrames - frames);
            const float *from = m_pcm.data() + m_pcmRead * 2;
            if (m_outputChannels == 2) {
                GiveAll(from, pcm + frames * 2, 2 * n, m_roundS16);
            } else {
                for (size_t i = 0; i < n; ++i) Give(from[2 * i], pcm[frames + i], m_roundS16);
            }
            m_pcmRead += n;
            frames += n;
            m_position += n;
            continue;
        }
        if (m_ended) break;
        if (!DecodeNextFrame() && !m_ended) return TARAMIL2DEC_ERR_OUT_OF_MEMORY;
    }
    if (m_ended && frames < maxFrames && !m_endReported) {
        m_endReported = true;
        if (m_source->Failed()) return TARAMIL2DEC_ERR_UNREADABLE;
        if (m_cutShort) return TARAMIL2DEC_ERR_TRUNCATED;
        // Bytes that are no frame in the middle of the stream. (Frames that are there but
        // give no sound are only counted: the engine plays such streams as they are.)
        if (m_damage.skipped_frames != 0) return TARAMIL2DEC_ERR_DAMAGED;
    }
    return TARAMIL2DEC_OK;
}

void PcmDecoder::ResetOutput() {
    m_pcm.clear();
    m_pcmRead = 0;
    m_ended = false;
    m_endReported = false;
    m_cutShort = false;
    m_changeAt = kNoChange;
    m_preroll = 0;
    m_firstPending = false;
    m_decoder.ClearHistory();
    m_source->ClearFailure();
    // The frame slots go back to zeros, as in a newly opened stream: the first frames
    // after a seek may take reservoir bytes from in front of what has been read, and
    // they must be the same whatever was decoded before (the area is the stream's own,
    // only handed out read-only).
    BitReader &bits = m_input->bits;
    std::memset(const_cast<uint8_t *>(bits.AreaBegin()), 0, size_t(bits.AreaEnd() - bits.AreaBegin()));
}

const PcmDecoder::Part &PcmDecoder::PartAt(uint64_t raw) const {
    auto after = std::upper_bound(m_parts.begin(), m_parts.end(), raw,
                                  [](uint64_t r, const Part &p) { return r < p.firstRaw; });
    return after == m_parts.begin() ? m_parts.front() : *(after - 1);
}

uint64_t PcmDecoder::RawStart(uint64_t frame) const {
    auto after = std::upper_bound(m_parts.begin(), m_parts.end(), frame,
                                  [](uint64_t f, const Part &p) { return f < p.firstFrame; });
    const Part &p = after == m_parts.begin() ? m_parts.front() : *(after - 1);
    return p.firstRaw + (frame - p.firstFrame) * p.frameSamples;
}

int PcmDecoder::Seek(uint64_t position) {
    if (m_stream) return TARAMIL2DEC_ERR_NOT_SEEKABLE;
    const int scanned = Scan();
    if (scanned != TARAMIL2DEC_OK) return scanned;
    if (position >= m_info.length || m_parts.empty()) return TARAMIL2DEC_ERR_SEEK_RANGE;
    // The frame that holds the target, counted with each frame's own samples: the parts
    // of a stream joined from files of different rates last differently per frame.
    const uint64_t raw = position + m_frontTrim;
    const Part &part = PartAt(raw);
    const uint64_t target = part.firstFrame + (raw - part.firstRaw) / part.frameSamples;
    // Decoding resumes at a frame where the synthesis's history ring stands where a
    // continuous decoding has it (the ring turns once per 32-sample time slot, 16 slots a
    // turn; a cleared ring starts a turn): the float sums then run in the same order and
    // give the same bits.
    const uint32_t preroll = PrerollFrames(part.header, part.frames ? uint32_t(part.bytes / part.frames) : 0);
    uint64_t resume = target >= preroll ? target - preroll : 0;
    while (resume > 0 && RawStart(resume) / 32 % 16 != 0) --resume;
    ResetOutput();
    // The first frame the reads give sound of tells its rate: a change from the rate given
    // before is reported then (see DecodeNextFrame).
    InputStream &in = *m_input;
    if (resume <= 1) {
        // Near the start: decoded from the first frame, as from the open.
        in.reader.RestartAtFirstFrame(in.bits);
        m_frameCounter = 0;
        m_skip = raw;
        m_position = position;
        return TARAMIL2DEC_OK;
    }
    // The reader's seek reads (without decoding) the frame before the resumption and the
    // frames whose bit reservoir it needs; from the frame after it on, frames are decoded
    // and those before the target dropped.
    const uint64_t before = resume - 1;
    // The reader's seek needs the index of frame offsets, which its own thread builds; it
    // gives up when the index stalls for a moment (as on a loaded machine). The index is
    // waited for here, with a bound that only a source slower than any disk reaches.
    for (int waits = 0; waits < kIndexWaits && !in.reader.IndexFrames(std::chrono::milliseconds(500)); ++waits) {
    }
    uint32_t counter = 0;
    // The reader parses only the header words that differ from the one it read last: the
    // header given must be the one of the frame read last.
    FrameHeader h = m_header;
    if (before > UINT32_MAX || !in.reader.SeekFrame(h, in.bits, before, counter)) {
        in.reader.RestartAtFirstFrame(in.bits);
        m_frameCounter = 0;
        m_skip = m_frontTrim;
        m_position = 0;
        return TARAMIL2DEC_ERR_SEEK_FAILED;
    }
    m_header = h;
    m_frameCounter = counter;
    m_preroll = uint32_t(target - resume);
    m_skip = raw - RawStart(target);
    m_position = position;
    return TARAMIL2DEC_OK;
}

int PcmDecoder::Scan() {
    if (m_scanned) return TARAMIL2DEC_OK;
    if (m_stream) {
        // A stream without end cannot be read through: the figures of its first frame,
        // its header frame's, and no length.
        m_info = {};
        const FrameHeader &f = m_first;
        m_info.layer = f.layer;
        m_info.version = f.mpeg25 ? 25 : f.lsf ? 2 : 1;
        m_info.sample_rate = int(FrequencyTable[f.samplingIndex]);
        m_info.channels = f.channelCount;
        m_info.output_channels = m_outputChannels;
        m_info.mode = f.mode;
        m_info.bitrate = f.bitrateIndex == 0 ? int(FrameReader::Bitrate(m_input->reader.Info()))
                                             : int(BitrateTable[f.lsf][f.layer - 1][f.bitrateIndex]) * 1000;
        m_info.average_bitrate = m_info.min_bitrate = m_info.max_bitrate = m_info.bitrate;
        m_info.has_crc = f.hasCrc;
        const VbrHeader &vbr = m_input->reader.Vbr();
        m_info.encoder_delay = vbr.encoderDelay;
        m_info.encoder_padding = vbr.encoderPadding;
        m_info.gapless = m_gapless;
        m_info.header_frame = vbr.kind == VbrHeader::kXing   ? 1
                              : vbr.kind == VbrHeader::kInfo ? 2
                              : vbr.kind == VbrHeader::kVbri ? 3
                                                             : 0;
        m_info.header_frame_frames = vbr.frames;
        m_info.has_id3v2 = m_input->Tags().id3v2Bytes != 0;
        m_info.length_unknown = 1;
        m_scanned = true;
        return TARAMIL2DEC_OK;
    }
    std::unique_ptr<ByteSource> borrowed(new (std::nothrow) BorrowedByteSource(*m_source));
    if (!borrowed) return TARAMIL2DEC_ERR_OUT_OF_MEMORY;
    std::unique_ptr<InputStream> scan = InputStream::FromSource(std::move(borrowed));
    if (!scan) return TARAMIL2DEC_ERR_OUT_OF_MEMORY;
    uint64_t frames = 0, bytes = 0, samples = 0;
    int lowest = 15, highest = 0;
    bool rateChanges = false;
    FrameHeader h;
    uint64_t lost = 0;
    uint64_t passedBefore = 0;
    std::vector<Part> parts;
    double seconds = 0;
    for (ReadResult r = scan->ReadFrame(h); !IsEnd(r); r = scan->ReadFrame(h)) {
        if (r == ReadResult::kFrame) {
            // Counted as the reads count them (CountDamage).
            const uint64_t passed = scan->reader.BytesPassedOver() - passedBefore;
            if (passed > 0) lost += LostFrames(passed, scan->bits.dataLength + 4);
            passedBefore = scan->reader.BytesPassedOver();
            bytes += scan->bits.dataLength + 4;
            const uint32_t frameSamples = SamplesPerFrame(h);
            const uint32_t frameRate = FrequencyTable[h.samplingIndex];
            if (parts.empty() || parts.back().frameSamples != frameSamples || parts.back().rate != frameRate) {
                Part p;
                p.firstFrame = frames;
                p.firstRaw = samples;
                p.frameSamples = frameSamples;
                p.rate = frameRate;
                p.header = h;
                parts.push_back(p);
            }
            ++parts.back().frames;
            parts.back().bytes += scan->bits.dataLength + 4;
            seconds += double(frameSamples) / frameRate;
            samples += frameSamples;
            ++frames;
            lowest = std::min(lowest, int(h.bitrateIndex));
            highest = std::max(highest, int(h.bitrateIndex));
            rateChanges |= h.samplingIndex != m_first.samplingIndex;
        } else if (scan->reader.AtEndOfFile()) {
            break;
        }
    }
    if (m_source->Failed()) return TARAMIL2DEC_ERR_UNREADABLE;

    taramil2dec_info &info = m_info;
    const FrameHeader &f = m_first;
    const uint32_t rate = FrequencyTable[f.samplingIndex];
    info.layer = f.layer;
    info.version = f.mpeg25 ? 25 : f.lsf ? 2 : 1;
    info.sample_rate = int(rate);
    info.channels = f.channelCount;
    info.output_channels = m_outputChannels;
    info.mode = f.mode;
    // A free-format stream's bitrate follows from its measured frame length.
    info.bitrate = f.bitrateIndex == 0 ? int(FrameReader::Bitrate(m_input->reader.Info()))
                                       : int(BitrateTable[f.lsf][f.layer - 1][f.bitrateIndex]) * 1000;
    info.vbr = lowest != highest;
    info.average_bitrate = info.vbr ? (seconds > 0 ? int(double(bytes) * 8 / seconds + 0.5) : 0) : info.bitrate;
    info.has_crc = f.hasCrc;
    info.rate_changes = rateChanges;
    info.frames = frames;
    m_scanBytes = bytes;
    const VbrHeader &vbr = m_input->reader.Vbr();
    info.encoder_delay = vbr.encoderDelay;
    info.encoder_padding = vbr.encoderPadding;
    info.gapless = m_gapless;
    // A stream cut short keeps its end (see Ready): only the front is left out.
    const bool cut = CutShort(scan->reader, frames, lost);
    m_scanCutShort = cut;
    const uint64_t trimmed = uint64_t(m_frontTrim) + (cut ? 0 : m_endTrim);
    info.length = samples > trimmed ? samples - trimmed : 0;
    info.header_frame = vbr.kind == VbrHeader::kXing   ? 1
                        : vbr.kind == VbrHeader::kInfo ? 2
                        : vbr.kind == VbrHeader::kVbri ? 3
                                                       : 0;
    info.header_frame_frames = vbr.frames;
    info.min_bitrate = lowest == 0 ? info.bitrate : int(BitrateTable[f.lsf][f.layer - 1][lowest]) * 1000;
    info.max_bitrate = highest == 0 ? info.bitrate : int(BitrateTable[f.lsf][f.layer - 1][highest]) * 1000;
    const TagLayout &tags = m_input->Tags();
    info.has_id3v2 = tags.id3v2Bytes != 0;
    info.has_ape = tags.apeBytes != 0;
    info.has_id3v1 = tags.hasId3v1;
    info.has_appended_id3v2 = tags.appendedId3v2;
    m_parts = std::move(parts);
    m_scanned = true;
    return TARAMIL2DEC_OK;
}

int PcmDecoder::GetInfo(taramil2dec_info &info) {
    const int scanned = Scan();
    if (scanned != TARAMIL2DEC_OK) return scanned;
    info = m_info;
    return TARAMIL2DEC_OK;
}

int PcmDecoder::SetVolume(int32_t scale) {
    if (scale < 0 || scale > kMaxVolume) return TARAMIL2DEC_ERR_BAD_ARGUMENT;
    m_decoder.SetVolume(scale);
    return TARAMIL2DEC_OK;
}

int PcmDecoder::SetEqualizer(const float *gains) {
    if (!gains) {
        m_decoder.SetEqualizer(nullptr);
        return TARAMIL2DEC_OK;
    }
    // Negative, infinite and NaN gains are refused before any is taken: an infinite gain
    // would turn every sample of its band into NaN sums, heard as silence.
    for (int band = 0; band < 32; ++band)
        if (!std::isfinite(gains[band]) || gains[band] < 0.0f) return TARAMIL2DEC_ERR_BAD_ARGUMENT;
    for (auto &channel : m_gains) std::copy(gains, gains + 32, channel);
    m_decoder.SetEqualizer(m_gains);
    return TARAMIL2DEC_OK;
}

}  // namespace taramil
