// What the files that speak to the X server share: its connection, atoms and replies.
#pragma once

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

class QWindow;

namespace platform::xcb {

// The toolkit's connection to an X server, whichever platform holds it: other
// platforms (offscreen among them) may answer for X11 without showing windows
// on an X server. Null when there is none.
xcb_connection_t *toolkitConnection();

// The X server's connection when the program shows its windows there (the
// toolkit's xcb platform), or null.
xcb_connection_t *connection();

// The X server's connection, when the window has a window on it.
xcb_connection_t *connectionFor(const QWindow *window);

// The X window of a created window.
xcb_window_t idOf(const QWindow *window);

// A reply from the server, given back to the C library's allocator with it.
struct FreeDeleter
{
    void operator()(void *reply) const { std::free(reply); }
};
template<class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// The reply to a request already sent, waited for; null when the request
// failed (a window gone meanwhile), which is not reported further.
template<class T, class Cookie>
Reply<T> reply(T *(*read)(xcb_connection_t *, Cookie, xcb_generic_error_t **), xcb_connection_t *c, Cookie cookie)
{
    xcb_generic_error_t *error = nullptr;
    Reply<T> answer(read(c, cookie, &error));
    std::free(error);
    return answer;
}

// The atom of a name, or none.
xcb_atom_t internAtom(xcb_connection_t *c, const char *name);

// The root window a window lies on, or none.
xcb_window_t rootOf(xcb_connection_t *c, xcb_window_t window);

// Whether a window is mapped and all its ancestors are: on screen.
bool viewable(xcb_connection_t *c, xcb_window_t window);

// Whether the server has an extension of that name.
bool extensionPresent(xcb_connection_t *c, const char *name);

// What a window asks of a compositing manager (_NET_WM_BYPASS_COMPOSITOR):
// painted straight to the screen, or always with the other windows; read when
// the window is mapped. The window may be another program's, gone meanwhile:
// nothing is said then.
enum class Painting : std::uint32_t { Straight = 1, WithTheOthers = 2 };
void askPainting(xcb_connection_t *c, xcb_window_t window, Painting painting);
// What the window asks, as stored (0: nothing, the manager decides), and that
// stored again.
std::uint32_t paintingAsked(xcb_connection_t *c, xcb_window_t window);
void setPaintingAsked(xcb_connection_t *c, xcb_window_t window, std::uint32_t asked);

// While it lives, this connection also reads what happens to the root's
// children (SubstructureNotify), beside what the toolkit asked for; the
// toolkit's own wish is left as it was at the end.
//
// What programs ask of the window manager comes with it: client messages
// sent to the root, a task bar's "activate this window" (and the toolkit's
// own) among them. The toolkit would take such a request naming one of the
// program's windows for the window system's word that the window has the
// keyboard, and send it every key from then on, whatever window the X server
// gives them to; so those requests are kept from the toolkit while this
// lives.
class RootSubstructure final : public QAbstractNativeEventFilter
{
public:
    RootSubstructure(xcb_connection_t *c, xcb_window_t root);
    ~RootSubstructure() override;
    RootSubstructure(const RootSubstructure &) = delete;
    RootSubstructure &operator=(const RootSubstructure &) = delete;

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override;

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    std::uint32_t m_oldMask = 0;
    std::vector<xcb_atom_t> m_managerRequests;
};

// Whether this connection made the window (its id lies in the connection's range).
bool ownWindow(xcb_connection_t *c, xcb_window_t window);

// Runs `gap`, in which the window holding what grabInput() took, or the
// keyboard focus, may go off the screen and come back, without letting them
// go: a window of the program's own on `root` that no one sees holds them
// meanwhile, and they go back to the windows that had them after.
void holdInputThrough(xcb_connection_t *c, xcb_window_t root, const std::function<void()> &gap);

} // namespace platform::xcb
