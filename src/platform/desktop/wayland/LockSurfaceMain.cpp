// The lock surface: full screen on every output of a Wayland compositor,
// showing the picture the program sends, handing back what is typed on it.
#include "platform/desktop/LockWire.h"
#include "platform/desktop/wayland/ShortcutsInhibitor.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QTransform>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace lockwire = platform::lockwire;

namespace {

// The program reads the other end; a message is written whole, or the
// program is gone and the surface ends.
void tell(lockwire::Kind kind, const QByteArray &body)
{
    const QByteArray bytes = lockwire::frame(kind, body);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            QCoreApplication::exit(0);
            return;
        }
        done += n;
    }
}

class Surface;

// One output's window. The primary output's shows the lock's picture,
// scaled to it; the others are white, as the lock's covers are.
class OutputWindow : public QRasterWindow
{
public:
    OutputWindow(Surface &surface, QScreen *screen, bool primary);
    // A part of the picture, in its pixels, changed.
    void pictureChanged(const QRect &inPicture);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void exposeEvent(QExposeEvent *event) override;

private:
    // The picture fills the window, whatever their sizes.
    QTransform toWindow() const;

    Surface &m_surface;
    bool m_primary;
};

class Surface : public QObject
{
public:
    Surface()
    {
        m_reader = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(m_reader, &QSocketNotifier::activated, this, &Surface::readProgram);
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] {
            askAll();
            report();
        });
        for (QScreen *screen : QGuiApplication::screens())
            m_windows.push_back(
                std::make_unique<OutputWindow>(*this, screen, screen == QGuiApplication::primaryScreen()));
        // The compositor says at once whether it offers shortcut inhibition;
        // without it, nothing here holds the keys better than the program's
        // own window.
        QTimer::singleShot(2000, this, [this] {
            if (!m_manager.isActive()) {
                std::fputs("orvane-lock: the compositor offers no keyboard shortcut inhibition\n", stderr);
                QCoreApplication::exit(lockwire::kCannotHold);
            }
        });
        connect(&m_manager, &ShortcutsInhibitManager::activeChanged, this, &Surface::askAll);
        m_leaving.setSingleShot(true);
        m_leaving.setInterval(150);
        connect(&m_leaving, &QTimer::timeout, this, [this] { setState({false, m_state.shortcutsKept}); });
    }

    const QImage &picture() const { return m_picture; }

    void exposed() { askAll(); }

    void typed(const QKeyEvent &event)
    {
        tell(lockwire::Kind::Key, lockwire::key({event.key(), event.modifiers(), event.text()}));
    }

private:
    // A request per window, so that whichever has the keyboard is covered.
    // GNOME asks the user about each request until an answer is kept: the
    // window with the keyboard asks first, alone (the keyboard may move
    // between the windows as they come up), and the others once it holds
    // the keys, by when GNOME has kept the answer and asks no more.
    void askAll()
    {
        m_inhibitors.resize(m_windows.size());
        const auto any = [this](bool active) {
            return std::any_of(m_inhibitors.begin(), m_inhibitors.end(),
                               [active](const auto &inhibitor) { return inhibitor && inhibitor->active() == active; });
        };
        const bool held = any(true);
        const bool asking = any(false);
        for (std::size_t i = 0; i < m_windows.size(); ++i) {
            if (!m_inhibitors[i] && (held || (!asking && m_windows[i].get() == QGuiApplication::focusWindow())))
                ask(i);
        }
    }

    void ask(std::size_t i)
    {
        m_inhibitors[i] = ShortcutsInhibitor::ask(m_manager, m_windows[i].get());
        if (!m_inhibitors[i])
            return;
        connect(m_inhibitors[i].get(), &ShortcutsInhibitor::changed, this, [this, i](bool active) {
            // Taken back by the user or refused: asked again at once, so
            // that a compositor that allows it again (GNOME, once allowed)
            // holds the keys again; the program says meanwhile that the
            // shortcuts act.
            if (!active)
                QTimer::singleShot(100, this, [this, i] {
                    m_inhibitors[i].reset();
                    ask(i);
                });
            else
                askAll();
            report();
        });
    }

    void report()
    {
        // The shortcuts are kept from the keys where the keys go: Super+Escape
        // gives them back to the window that has the keyboard only.
        const QWindow *focus = QGuiApplication::focusWindow();
        bool kept = false;
        for (std::size_t i = 0; i < m_inhibitors.size(); ++i) {
            if (m_inhibitors[i] && m_inhibitors[i]->active() && (!focus || m_windows[i].get() == focus))
                kept = true;
        }
        const bool focused = focus != nullptr;
        // The keyboard leaves and enters again when the compositor changes
        // keyboards under it (one plugged in, a virtual one made): only a
        // leave that lasts is reported.
        if (!focused && m_state.focused) {
            if (!m_leaving.isActive())
                m_leaving.start();
            setState({true, kept});
            return;
        }
        m_leaving.stop();
        setState({focused, kept});
    }

    void setState(const lockwire::Keyboard &state)
    {
        if (state != m_state) {
            m_state = state;
            tell(lockwire::Kind::Keyboard, lockwire::keyboard(state));
        }
    }

    void readProgram()
    {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                break;
            if (n <= 0) {
                // The program closed the pipe: the lock is over (or the
                // program is gone, and its lock with it).
                m_reader->setEnabled(false);
                QCoreApplication::exit(0);
                return;
            }
            m_wire.add(QByteArray(chunk, n));
        }
        while (const auto message = m_wire.next())
            apply(*message);
        if (m_wire.broken()) {
            std::fputs("orvane-lock: the program's messages cannot be read\n", stderr);
            QCoreApplication::exit(1);
        }
    }

    void apply(const lockwire::Message &message)
    {
        if (message.kind == lockwire::Kind::Canvas) {
            if (const auto size = lockwire::readCanvas(message.body)) {
                m_picture = QImage(*size, QImage::Format_ARGB32_Premultiplied);
                m_picture.fill(Qt::white);
                for (const auto &window : m_windows)
                    window->pictureChanged(m_picture.rect());
            }
        } else if (message.kind == lockwire::Kind::Picture) {
            if (const auto piece = lockwire::readPicture(message.body); piece && !m_picture.isNull()) {
                QPainter painter(&m_picture);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.drawImage(piece->at, piece->image);
                painter.end();
                // Only what changed is drawn again: a caret's blink is a
                // few pixels, not the whole output.
                for (const auto &window : m_windows)
                    window->pictureChanged(QRect(piece->at, piece->image.size()));
            }
        }
    }

    QSocketNotifier *m_reader;
    lockwire::Reader m_wire;
    QImage m_picture;
    ShortcutsInhibitManager m_manager;
    std::vector<std::unique_ptr<OutputWindow>> m_windows;
    std::vector<std::unique_ptr<ShortcutsInhibitor>> m_inhibitors;
    lockwire::Keyboard m_state; // as last told
    QTimer m_leaving;           // a leave of the keyboard, until it lasts
};

OutputWindow::OutputWindow(Surface &surface, QScreen *screen, bool primary) : m_surface(surface), m_primary(primary)
{
    setTitle(QStringLiteral("Super Bloqueio"));
    setScreen(screen);
    setGeometry(screen->geometry());
    showFullScreen();
}

QTransform OutputWindow::toWindow() const
{
    const QImage &picture = m_surface.picture();
    return QTransform::fromScale(qreal(width()) / picture.width(), qreal(height()) / picture.height());
}

void OutputWindow::pictureChanged(const QRect &inPicture)
{
    if (m_primary)
        update(toWindow().mapRect(QRectF(inPicture)).toAlignedRect());
}

void OutputWindow::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QImage &picture = m_surface.picture();
    if (!m_primary || picture.isNull()) {
        painter.fillRect(event->rect(), Qt::white);
        return;
    }
    // The part of the picture under what is to be drawn, and a pixel around
    // it for the scaling's sake.
    const QRect target = event->rect();
    const QRect source =
        toWindow().inverted().mapRect(QRectF(target)).toAlignedRect().adjusted(-1, -1, 1, 1) & picture.rect();
    painter.setClipRect(target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(toWindow().mapRect(QRectF(source)), picture, QRectF(source));
}

void OutputWindow::keyPressEvent(QKeyEvent *event) { m_surface.typed(*event); }

void OutputWindow::exposeEvent(QExposeEvent *event)
{
    QRasterWindow::exposeEvent(event);
    if (isExposed())
        m_surface.exposed();
}

} // namespace

int main(int argc, char **argv)
{
    // The compositor knows the program by this id: GNOME keeps the user's
    // answer to its question under it, beside the program's desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("Orvane"));
    // Without a compositor to speak to, Qt would end the process at once.
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_SOCKET")) {
        std::fputs("orvane-lock: not in a Wayland session\n", stderr);
        return lockwire::kCannotHold;
    }
    QGuiApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("wayland")) {
        std::fputs("orvane-lock: not on a Wayland compositor\n", stderr);
        return lockwire::kCannotHold;
    }
    ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    Surface surface;
    return QGuiApplication::exec();
}
