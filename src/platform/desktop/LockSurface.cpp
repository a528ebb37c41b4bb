// Starting the lock surface and speaking to it through its standard streams.
#include "platform/desktop/LockSurface.h"

#include "platform/Modules.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <utility>

namespace platform {

namespace {

QString program() { return modules::folder() + QStringLiteral("orvane-lock"); }

class ProcessSurface : public LockSurface
{
public:
    ProcessSurface() : m_process(new QProcess(this))
    {
        // Its messages on its standard output; what it says of itself goes
        // to the program's own error stream.
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(m_process, &QProcess::readyReadStandardOutput, this, &ProcessSurface::read);
        connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
            emit ended(status == QProcess::NormalExit && code == lockwire::kCannotHold);
        });
        connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                emit ended(true);
        });
    }

    ~ProcessSurface() override
    {
        // Its input closed, it ends on its own; it is not waited for long.
        if (m_process->state() == QProcess::NotRunning)
            return;
        disconnect(m_process, nullptr, this, nullptr);
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(500)) {
            m_process->kill();
            m_process->waitForFinished(500);
        }
    }

    bool start() override
    {
        // Native to the compositor, whatever the program itself was given.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        m_process->setProcessEnvironment(environment);
        m_process->start(program(), {}, QIODevice::ReadWrite | QIODevice::Unbuffered);
        return m_process->waitForStarted(2000);
    }

    bool running() const override { return m_process->state() == QProcess::Running; }

    void canvas(QSize pixels) override { send(lockwire::Kind::Canvas, lockwire::canvas(pixels)); }

    void picture(const lockwire::Piece &piece) override { send(lockwire::Kind::Picture, lockwire::picture(piece)); }

private:
    void send(lockwire::Kind kind, const QByteArray &body)
    {
        if (running())
            m_process->write(lockwire::frame(kind, body));
    }

    void read()
    {
        m_reader.add(m_process->readAllStandardOutput());
        while (const auto message = m_reader.next()) {
            if (message->kind == lockwire::Kind::Key) {
                if (const auto key = lockwire::readKey(message->body))
                    emit typed(*key);
            } else if (message->kind == lockwire::Kind::Keyboard) {
                if (const auto state = lockwire::readKeyboard(message->body))
                    emit keyboard(*state);
            }
        }
        // A surface that says what cannot be read is not to be trusted with
        // the screen: it is ended, and the lock goes on without it.
        if (m_reader.broken())
            m_process->kill();
    }

    QProcess *m_process;
    lockwire::Reader m_reader;
};

LockSurface::Hook &surfaceHook()
{
    static LockSurface::Hook hook;
    return hook;
}

} // namespace

LockSurface::Hook LockSurface::exchange(Hook hook) { return std::exchange(surfaceHook(), std::move(hook)); }

bool lockSurfaceAvailable() { return surfaceHook() || QFileInfo(program()).isExecutable(); }

std::unique_ptr<LockSurface> makeLockSurface()
{
    if (surfaceHook())
        return surfaceHook()();
    return std::make_unique<ProcessSurface>();
}

} // namespace platform
