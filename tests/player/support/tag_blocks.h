// Tags as they stand in audio files, built byte by byte for the player's tests: ID3
// version 2 (2.2, 2.3, 2.4) for the start of a file, APE version 2 and ID3 version 1
// for its end.
#ifndef ORVANE_TAG_BLOCKS_H
#define ORVANE_TAG_BLOCKS_H

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <utility>
#include <vector>

namespace tag_blocks {

// Frame or item name and its text.
using Fields = std::vector<std::pair<QByteArray, QString>>;

inline QByteArray BigEndian(quint32 value, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xff));
    return out;
}

// 28 bits in four bytes of seven.
inline QByteArray Syncsafe(quint32 value)
{
    QByteArray out;
    for (int i = 3; i >= 0; --i)
        out.append(char((value >> (7 * i)) & 0x7f));
    return out;
}

inline QByteArray LittleEndian(quint32 value)
{
    QByteArray out(4, '\0');
    qToLittleEndian(value, out.data());
    return out;
}

// An ID3v2 tag of the given major version (2, 3 or 4) with text frames. Version 2.2
// names frames with three letters (TT2, TP1, TAL), the later ones with four (TIT2,
// TPE1, TALB). Texts go as UTF-16 with a byte-order mark in 2.2 and 2.3, as UTF-8 in 2.4.
inline QByteArray Id3v2(int version, const Fields &frames)
{
    QByteArray body;
    for (const auto &[id, text] : frames) {
        QByteArray data;
        if (version == 4) {
            data.append(char(3));
            data.append(text.toUtf8());
        } else {
            data.append(char(1));
            data.append("\xff\xfe", 2);
            for (const QChar c : text) {
                data.append(char(c.unicode() & 0xff));
                data.append(char(c.unicode() >> 8));
            }
        }
        body.append(id);
        if (version == 2) {
            body.append(BigEndian(quint32(data.size()), 3));
        } else {
            body.append(version == 4 ? Syncsafe(quint32(data.size()))
                                     : BigEndian(quint32(data.size()), 4));
            body.append(2, '\0'); // frame flags
        }
        body.append(data);
    }
    body.append(64, '\0'); // padding
    QByteArray tag("ID3");
    tag.append(char(version));
    tag.append(char(0)); // revision
    tag.append(char(0)); // flags
    tag.append(Syncsafe(quint32(body.size())));
    return tag + body;
}

// An APE version 2 tag (UTF-8 text items) with its footer only, as it stands before an
// ID3v1 tag or at the very end of a file.
inline QByteArray Ape(const Fields &items)
{
    QByteArray body;
    for (const auto &[key, text] : items) {
        const QByteArray value = text.toUtf8();
        body.append(LittleEndian(quint32(value.size())));
        body.append(LittleEndian(0)); // text item
        body.append(key);
        body.append('\0');
        body.append(value);
    }
    QByteArray footer("APETAGEX");
    footer.append(LittleEndian(2000));
    footer.append(LittleEndian(quint32(body.size() + 32)));
    footer.append(LittleEndian(quint32(items.size())));
    footer.append(LittleEndian(0)); // no header; this is the footer
    footer.append(8, '\0');
    return body + footer;
}

// The 128-byte ID3v1 tag, texts in Latin-1 padded with zero bytes.
inline QByteArray Id3v1(const QString &title, const QString &artist, const QString &album)
{
    auto field = [](const QString &text, int width) {
        QByteArray bytes = text.toLatin1().left(width);
        bytes.append(width - bytes.size(), '\0');
        return bytes;
    };
    QByteArray tag("TAG");
    tag.append(field(title, 30));
    tag.append(field(artist, 30));
    tag.append(field(album, 30));
    tag.append("2024");
    tag.append(field(QString(), 30));
    tag.append(char(12));
    return tag;
}

} // namespace tag_blocks

#endif
