// What the program and its lock surface say to each other through a pipe.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

// Under a Wayland session the lock's X window cannot keep the compositor's
// shortcuts; a small process of the program's own, native to the compositor,
// covers the outputs instead. It shows what the program draws and hands back
// what is typed: the program keeps the password and its check, the surface
// never sees more than the stars. Each message is framed by its length, so a
// reader can tell a whole one from the start of the next.
namespace platform::lockwire {

enum class Kind : char {
    Canvas = 'C',   // program → surface: the lock's whole picture is this size (pixels)
    Picture = 'P',  // program → surface: a piece of the picture, at a place in it
    Key = 'K',      // surface → program: a key pressed on the surface
    Keyboard = 'H', // surface → program: whether the keys come to it, and the shortcuts are kept
};

struct Message
{
    Kind kind{};
    QByteArray body;
};

// One message as it goes down the pipe.
QByteArray frame(Kind kind, const QByteArray &body);

// Reading the pipe: bytes as they come, whole messages as they are complete.
class Reader
{
public:
    void add(const QByteArray &bytes) { m_buffer.append(bytes); }
    // The next whole message, if one has come. A frame that claims more than
    // any message can hold, or an unknown kind, makes the stream unreadable:
    // `broken()` says so and nothing more is read.
    std::optional<Message> next();
    bool broken() const { return m_broken; }

private:
    QByteArray m_buffer;
    bool m_broken = false;
};

// The bodies, written and read back; a body that does not read whole is
// refused.
QByteArray canvas(QSize pixels);
std::optional<QSize> readCanvas(const QByteArray &body);

struct Piece
{
    QPoint at;
    QImage image; // ARGB32 premultiplied
};
QByteArray picture(const Piece &piece);
std::optional<Piece> readPicture(const QByteArray &body);

struct Typed
{
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool operator==(const Typed &) const = default;
};
QByteArray key(const Typed &typed);
std::optional<Typed> readKey(const QByteArray &body);

// Where the keyboard stands for the surface: whether the keys come to it,
// and whether the compositor keeps its own shortcuts from them.
struct Keyboard
{
    bool focused = false;
    bool shortcutsKept = false;
    bool operator==(const Keyboard &) const = default;
};
QByteArray keyboard(const Keyboard &state);
std::optional<Keyboard> readKeyboard(const QByteArray &body);

// How the surface's program ends when it cannot hold the keys where it runs
// (no Wayland compositor, or one that offers no shortcut inhibition).
inline constexpr int kCannotHold = 3;

// The largest picture either side accepts, on each side.
inline constexpr int kMaxSide = 16384;

} // namespace platform::lockwire
