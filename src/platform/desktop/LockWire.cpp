// The lock surface's messages: framing and bodies.
#include "platform/desktop/LockWire.h"

#include <QDataStream>
#include <QIODevice>

#include <functional>
#include <utility>

namespace platform::lockwire {

namespace {

// A whole picture of the largest side, with room for its header.
constexpr qint64 kMaxBody = qint64(kMaxSide) * kMaxSide * 4 + 64;
constexpr int kHeader = 5; // the body's length (4 bytes, big-endian) and the kind

// Any byte other than the four letters of Kind gives false, which Reader::next takes as a broken
// stream.
bool knownKind(char kind)
{
    switch (Kind(kind)) {
    case Kind::Canvas:
    case Kind::Picture:
    case Kind::Key:
    case Kind::Keyboard: return true;
    }
    return false;
}

// A stream over a body, read whole or not at all.
template<typename Read>
auto readWhole(const QByteArray &body, Read read) -> decltype(read(std::declval<QDataStream &>()))
{
    QDataStream in(body);
    // Both sides fix the same stream version, so a QString or a bool is laid out the same in
    // either process.
    in.setVersion(QDataStream::Qt_6_4);
    auto value = read(in);
    // A body refused when too short, and also when bytes are left over after the read.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return value;
}

QByteArray written(const std::function<void(QDataStream &)> &write)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    write(out);
    return body;
}

bool sensible(QSize size)
{
    return size.width() > 0 && size.height() > 0 && size.width() <= kMaxSide && size.height() <= kMaxSide;
}

} // namespace

QByteArray frame(Kind kind, const QByteArray &body)
{
    // Uninitialized is harmless: all five header bytes are written below.
    QByteArray bytes(kHeader, Qt::Uninitialized);
    const auto length = quint32(body.size());
    // Big-endian, highest byte first: a 300-byte body gives the bytes 0x00 0x00 0x01 0x2C.
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((length >> (8 * (3 - i))) & 0xff);
    bytes[4] = char(kind);
    return bytes + body;
}

std::optional<Message> Reader::next()
{
    // Once broken, the reader stays so: nothing in it clears m_broken.
    if (m_broken || m_buffer.size() < kHeader)
        return std::nullopt;
    quint32 length = 0;
    for (int i = 0; i < 4; ++i)
        length = (length << 8) | quint8(m_buffer[i]);
    // An oversized length is refused as soon as the header is in, before any of the body is waited
    // for. kMaxBody is 16384 × 16384 × 4 + 64 = 1073741888, which fits a quint32.
    if (length > kMaxBody || !knownKind(m_buffer[4])) {
        m_broken = true;
        m_buffer.clear();
        return std::nullopt;
    }
    // A partial frame stays in the buffer; the next call after more bytes are added tries again.
    if (m_buffer.size() < kHeader + qsizetype(length))
        return std::nullopt;
    Message message{Kind(m_buffer[4]), m_buffer.mid(kHeader, length)};
    // Exactly one frame is taken off, so a caller looping on next() reads each whole message in
    // turn.
    m_buffer.remove(0, kHeader + qsizetype(length));
    return message;
}

QByteArray canvas(QSize pixels)
{
    return written([&](QDataStream &out) { out << qint32(pixels.width()) << qint32(pixels.height()); });
}

std::optional<QSize> readCanvas(const QByteArray &body)
{
    return readWhole(body, [](QDataStream &in) -> std::optional<QSize> {
        qint32 w = 0, h = 0;
        in >> w >> h;
        if (!sensible({w, h}))
            return std::nullopt;
        return QSize(w, h);
    });
}

QByteArray picture(const Piece &piece)
{
    // Converted so each row is width × 4 bytes; only those bytes of each scan line are written,
    // none of its padding.
    const QImage image = piece.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return written([&](QDataStream &out) {
        // Four qint32 then the rows: a 2 × 3 piece at (10, 20) makes 16 + 2 × 3 × 4 = 40 bytes.
        out << qint32(piece.at.x()) << qint32(piece.at.y()) << qint32(image.width()) << qint32(image.height());
        for (int y = 0; y < image.height(); ++y)
            out.writeRawData(reinterpret_cast<const char *>(image.constScanLine(y)), image.width() * 4);
    });
}

std::optional<Piece> readPicture(const QByteArray &body)
{
    return readWhole(body, [](QDataStream &in) -> std::optional<Piece> {
        qint32 x = 0, y = 0, w = 0, h = 0;
        in >> x >> y >> w >> h;
        if (in.status() != QDataStream::Ok || !sensible({w, h}) || x < 0 || y < 0 || x > kMaxSide || y > kMaxSide)
            return std::nullopt;
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        // A null image means it could not be allocated.
        if (image.isNull())
            return std::nullopt;
        for (int row = 0; row < h; ++row) {
            // A short row means the body ended early.
            if (in.readRawData(reinterpret_cast<char *>(image.scanLine(row)), w * 4) != w * 4)
                return std::nullopt;
        }
        return Piece{{x, y}, image};
    });
}

QByteArray key(const Typed &typed)
{
    return written(
        [&](QDataStream &out) { out << qint32(typed.key) << quint32(typed.modifiers.toInt()) << typed.text; });
}

std::optional<Typed> readKey(const QByteArray &body)
{
    return readWhole(body, [](QDataStream &in) -> std::optional<Typed> {
        qint32 key = 0;
        quint32 modifiers = 0;
        QString text;
        in >> key >> modifiers >> text;
        // No range is checked on the key or the modifiers: any values that read whole are taken.
        return Typed{key, Qt::KeyboardModifiers::fromInt(modifiers), text};
    });
}

QByteArray keyboard(const Keyboard &state)
{
    // QDataStream writes each bool as one byte, so this body is two bytes; readWhole refuses a
    // third.
    return written([&](QDataStream &out) { out << state.focused << state.shortcutsKept; });
}

std::optional<Keyboard> readKeyboard(const QByteArray &body)
{
    return readWhole(body, [](QDataStream &in) -> std::optional<Keyboard> {
        Keyboard state;
        in >> state.focused >> state.shortcutsKept;
        return state;
    });
}

} // namespace platform::lockwire
