/*
 * Turns an application's read and seek callbacks into sources read by offset. A seekable input is
 * measured once and then read through a remembered position; one that only runs forward keeps a
 * sliding window of recent bytes, with embedded metadata taken out before offsets are counted.
 * Both lock their own mutex in ReadAt, which moves shared state although it is const. ReadAll
 * instead collects a whole input into one vector.
 */
#include "decoder_api/callback_byte_source.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace taramil {

// Null has two meanings, told apart by `failed`: true when a seek failed, false when only the
// allocation did. Measuring moves to the end, so the second seek brings the input back to 0.
std::unique_ptr<CallbackByteSource> CallbackByteSource::Open(const taramil2dec_io &io, void *user,
                                                             bool &failed) {
    failed = true;
    const int64_t size = io.seek(user, 0, 2);
    if (size < 0 || io.seek(user, 0, 0) != 0) return nullptr;
    failed = false;
    std::unique_ptr<CallbackByteSource> source(new (std::nothrow) CallbackByteSource(io, user, uint64_t(size)));
    if (source) source->m_positionKnown = true;  // at 0
    return source;
}

int64_t CallbackByteSource::ReadAt(uint64_t offset, uint8_t *to, uint32_t count) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (offset >= m_size) return 0;
    if (!m_positionKnown || m_position != offset) {
        // Cleared before the seek, so after a failed one the next read seeks again instead of
        // relying on a stale offset. Consecutive reads skip the seek altogether.
        m_positionKnown = false;
        if (offset > uint64_t(INT64_MAX) || m_io.seek(m_user, int64_t(offset), 0) != int64_t(offset))
            return -1;
        m_position = offset;
        m_positionKnown = true;
    }
    uint32_t got = 0;
    while (got < count) {
        const long n = m_io.read(m_user, to + got, count - got);
        // A count above the room offered is a failed read too; where the input stands is then
        // unknown.
        if (n < 0 || size_t(n) > count - got) {
            m_positionKnown = false;
            return -1;
        }
        if (n == 0) break;
        got += uint32_t(n);
        m_position += uint64_t(n);
    }
    return got;
}

bool CallbackByteSource::ReadAll(const taramil2dec_io &io, void *user, std::vector<uint8_t> &bytes,
                                 bool &outOfMemory) {
    outOfMemory = false;
    constexpr size_t kChunk = 64 * 1024;
    size_t filled = 0;
    try {
        for (;;) {
            // Each read is offered a full chunk past `filled`: after a first read of 10 KB only 54
            // KB of the 64 are free, so the vector grows to 74 KB.
            if (bytes.size() - filled < kChunk) bytes.resize(filled + kChunk);
            const long n = io.read(user, bytes.data() + filled, kChunk);
            if (n < 0 || size_t(n) > kChunk) return false;
            if (n == 0) break;
            filled += size_t(n);
        }
        bytes.resize(filled);
        bytes.shrink_to_fit();
    } catch (const std::bad_alloc &) {
        outOfMemory = true;
        return false;
    }
    return true;
}

uint64_t StreamByteSource::CurrentSize() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Bytes dropped plus bytes held are all the audio received, which is the total only once a
    // read has returned 0.
    return m_ended ? m_windowStart + m_window.size() : kUnknownSize;
}

int64_t StreamByteSource::ReadAt(uint64_t offset, uint8_t *to, uint32_t count) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Bytes dropped already, or so far ahead that only a search for the end of a file
    // would ask for them: nothing there.
    if (offset < m_windowStart || offset > m_windowStart + m_window.size() + kMostAhead) return 0;
    try {
        Fill(offset + count, offset > kKeepBehind ? offset - kKeepBehind : 0);
    } catch (const std::bad_alloc &) {
        // This lasts: Fill reads no more, but bytes already held are still served, and only an
        // offset past them gives -1.
        m_failed = true;
    }
    const uint64_t end = m_windowStart + m_window.size();
    if (offset < m_windowStart) return 0;
    if (offset >= end) return m_failed ? -1 : 0;
    const size_t n = size_t(std::min<uint64_t>(count, end - offset));
    std::memcpy(to, m_window.data() + (offset - m_windowStart), n);
    return int64_t(n);
}

void StreamByteSource::Fill(uint64_t upTo, uint64_t keepFrom) const {
    // The bytes before `keepFrom` go once they are more than a window's worth, so that
    // the copy of what stays is paid once per kKeepBehind bytes.
    if (keepFrom > m_windowStart + kKeepBehind) {
        // Capped at what is held: if `keepFrom` lies past the window's end, the window empties and
        // starts at its old end, so offsets still count every audio byte.
        const size_t drop = size_t(std::min<uint64_t>(keepFrom - m_windowStart, m_window.size()));
        m_window.erase(m_window.begin(), m_window.begin() + ptrdiff_t(drop));
        m_windowStart += drop;
    }
    uint8_t chunk[16 * 1024];
    while (!m_ended && !m_failed && m_windowStart + m_window.size() < upTo) {
        const long n = m_io.read(m_user, chunk, sizeof chunk);
        if (n < 0 || size_t(n) > sizeof chunk) {
            m_failed = true;
            break;
        }
        if (n == 0) {
            m_ended = true;
            break;
        }
        if (m_icyInterval == 0) {
            Append(chunk, size_t(n));
            continue;
        }
        // Audio bytes, then after every m_icyInterval of them a length byte (in 16-byte
        // units) and as many bytes of metadata, which are taken out.
        size_t at = 0;
        // The counters are members, so a metadata block split between two reads carries on in the
        // next chunk. A length byte of 2 announces 32 bytes; 0 announces none, and audio follows
        // at once with the title kept.
        while (at < size_t(n)) {
            if (m_metadataLeft > 0) {
                const size_t k = std::min<size_t>(m_metadataLeft, size_t(n) - at);
                m_metadata.append(reinterpret_cast<const char *>(chunk + at), k);
                m_metadataLeft -= uint32_t(k);
                at += k;
                if (m_metadataLeft == 0) TakeMetadata();
            } else if (m_icyLeft == 0) {
                m_metadataLeft = uint32_t(chunk[at++]) * 16;
                m_metadata.clear();
                m_icyLeft = m_icyInterval;
            } else {
                const size_t k = std::min<size_t>(m_icyLeft, size_t(n) - at);
                Append(chunk + at, k);
                m_icyLeft -= uint32_t(k);
                at += k;
            }
        }
    }
}

void StreamByteSource::Append(const uint8_t *bytes, size_t n) const { m_window.insert(m_window.end(), bytes, bytes + n); }

namespace {

bool ValidUtf8(const std::string &text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = uint8_t(text[i]);
        const size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
        // A sequence cut off by the end of the text is invalid: for a lone C3, 0 + 1 >= 1.
        if (extra == 4 || i + extra >= text.size() + (extra == 0 ? 1 : 0)) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((uint8_t(text[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// Text that is not valid UTF-8 is taken for Latin-1 (as older servers send it).
std::string AsUtf8(const std::string &text) {
    if (ValidUtf8(text)) return text;
    std::string out;
    for (const char ch : text) {
        const auto c = uint8_t(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            // E9 becomes C3 A9: the top two bits go into the first byte, the low six into the
            // second.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

void StreamByteSource::TakeMetadata() const {
    // StreamTitle='...'; (the title may hold quotes: it ends at the quote before ';').
    const std::string key = "StreamTitle='";
    const size_t from = m_metadata.find(key);
    if (from == std::string::npos) return;
    const size_t start = from + key.size();
    size_t end = m_metadata.find("';", start);
    // Without a closing `';` the last quote ends the title; if that is the key's own quote, `end`
    // falls before `start` and the block is ignored.
    if (end == std::string::npos) end = m_metadata.find_last_of('\'');
    if (end == std::string::npos || end < start) return;
    std::string title = AsUtf8(m_metadata.substr(start, end - start));
    title.erase(std::find(title.begin(), title.end(), '\0'), title.end());
    // A block repeating the current title is not counted, so a changed TitleChanges value means a
    // different title was stored.
    if (title != m_title) {
        m_title = std::move(title);
        ++m_titleChanges;
    }
}

std::string StreamByteSource::Title() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_title;
}

uint64_t StreamByteSource::TitleChanges() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_titleChanges;
}

size_t StreamByteSource::Held() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_window.size();
}

}  // namespace taramil
