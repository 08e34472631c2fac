#include "input/input_stream.h"

#include <new>

namespace taramil {

namespace {

// The ID3v1 record's text fields are ended once here, before any thread can read them,
// so that the host reads each as zero-terminated text.
TagLayout LayoutOf(const ByteSource *source) {
    TagLayout tags = source ? ReadTagLayout(*source) : TagLayout{};
    if (tags.hasId3v1)
        for (int at : {32, 62, 92, 97, 126}) tags.id3v1[at] = 0;
    return tags;
}

}  // namespace

InputStream::InputStream(std::unique_ptr<ByteSource> source)
    : m_source(std::move(source)), m_tags(LayoutOf(m_source.get())), reader(m_source.get(), m_tags) {}

std::unique_ptr<InputStream> InputStream::OpenFile(const char *path, platform::FileError &error) {
    // Only regular files: a folder, a device or a pipe holds no frames (and a pipe
    // without a writer must not hold the caller).
    std::unique_ptr<ByteSource> source = FileByteSource::Open(path, error);
    return std::unique_ptr<InputStream>(new (std::nothrow) InputStream(std::move(source)));
}

std::unique_ptr<InputStream> InputStream::FromMemory(std::span<const uint8_t> bytes) {
    std::unique_ptr<ByteSource> source(new (std::nothrow) MemoryByteSource(bytes));
    if (!source) return nullptr;
    return std::unique_ptr<InputStream>(new (std::nothrow) InputStream(std::move(source)));
}

std::unique_ptr<InputStream> InputStream::FromSource(std::unique_ptr<ByteSource> source) {
    return std::unique_ptr<InputStream>(new (std::nothrow) InputStream(std::move(source)));
}

const uint8_t *InputStream::GetTag() const { return m_tags.hasId3v1 ? m_tags.id3v1 : nullptr; }

}  // namespace taramil
