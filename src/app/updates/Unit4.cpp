// The download window: the HTTP GET into a file with its progress bar.
#include "app/updates/Unit4.h"

#include "ui_Unit4.h"

#include "app/look/Accessibility.h"
#include "app/look/Look.h"
#include "platform/OrvaneError.h"
#include "platform/files/ExclusiveFile.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QStyleOptionProgressBar>
#include <QWindow>

#include <climits>
#include <utility>

namespace {
HttpResponder::Hook &responder()
{
    static HttpResponder::Hook r;
    return r;
}

// The frame the window draws around itself, thick enough to take hold of.
constexpr int kBorder = 4;
constexpr int kCaptionHeight = 20;

// The window's own title: a window manager that draws a title bar puts its
// boxes in it, and some (openbox) keep the close box whatever the window
// asks. Dragging the title moves the window.
class Caption : public QLabel
{
public:
    Caption(const QString &text, QWidget *parent) : QLabel(text, parent)
    {
        setObjectName(QStringLiteral("caption"));
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Highlight);
        setForegroundRole(QPalette::HighlightedText);
        QFont bold = font();
        bold.setBold(true);
        setFont(bold);
        setContentsMargins(6, 0, 6, 0);
        setFixedHeight(kCaptionHeight);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && window()->windowHandle())
            window()->windowHandle()->startSystemMove();
    }
};
} // namespace

HttpResponder::Hook HttpResponder::exchange(Hook r) { return std::exchange(responder(), std::move(r)); }

QString fileNameOf(const QString &Link)
{
    QString nome = Link;
    nome.replace(u'/', u'\\');
    const qsizetype cut = qMax(nome.lastIndexOf(u'\\'), nome.lastIndexOf(u':'));
    return cut < 0 ? nome : nome.mid(cut + 1);
}

void RangeBar::initStyleOption(QStyleOptionProgressBar *option) const
{
    QProgressBar::initStyleOption(option);
    if (option->minimum == option->maximum) {
        option->maximum = option->minimum + 1;
        option->progress = option->minimum;
    }
}

TForm4::TForm4(QWidget *parent) : QWidget(parent), ui(new Ui::TForm4)
{
    // A caption and nothing else: the window cannot be closed, minimised or
    // maximised while a download runs in it. It draws its title and border
    // itself, with no frame of the window manager's.
    // A dialog, so that the window manager learns its owner, the main window.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    accessibility::announceAsWindow(this);
    look::background(this, Qt::white);
    ui->setupUi(this);
    // The client area as designed, below the title and inside the border.
    const QSize client = size();
    ui->layout->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
    ui->layout->insertWidget(0, new Caption(windowTitle(), this));
    resize(client.width() + 2 * kBorder, client.height() + kCaptionHeight + 2 * kBorder);
}

TForm4::~TForm4()
{
    if (Form4 == this)
        Form4 = nullptr;
    delete ui;
}

void TForm4::showCentred()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        create(); // the frame is known only once the window exists
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
}

QString TForm4::download(const QString &Link)
{
    showCentred();
    m_transferring = true;
    // Declared before the file, so the file is closed first and the window
    // hidden last, whatever ends the download.
    const auto hideAfter = qScopeGuard([this] {
        m_transferring = false;
        hide();
    });

    const QString nome = fileNameOf(Link);
    const QString path = locpath + QStringLiteral("bin") + QDir::separator() + nome;
    platform::ExclusiveFile fl(path);

    platform::HttpCallbacks callbacks;
    callbacks.begin = [this](qint64 total) { netWorkBegin(total); };
    callbacks.work = [this](qint64 count) { netWork(count); };
    callbacks.end = [this] { netWorkEnd(); };
    // A body the disk would not take is reported as such, and the file is
    // emptied: it must not pass for the whole answer.
    bool refused = false;
    callbacks.sink = [&](const char *bytes, std::size_t size) {
        refused = !fl.write(bytes, size);
        return !refused;
    };
    const auto unwritable = [&] { return OrvaneError(QStringLiteral("Unable to write to ") + path); };
    try {
        if (responder())
            responder()(Link, callbacks);
        else
            net.get(Link, callbacks);
    } catch (const OrvaneError &) {
        if (!refused)
            throw; // the client's own failure, with the file as it left it
    }
    if (refused) {
        fl.discard();
        throw unwritable();
    }
    if (!fl.finish())
        throw unwritable();
    return path;
}

void TForm4::closeEvent(QCloseEvent *event)
{
    // Hidden while the transfer goes on, the window would leave the user
    // nothing to show that a check is still running.
    if (m_transferring)
        event->ignore();
    else
        event->accept();
}

void TForm4::mousePressEvent(QMouseEvent *event)
{
    // The border resizes the window, as a window manager's would.
    const QPoint at = event->position().toPoint();
    Qt::Edges edges;
    if (at.x() < kBorder)
        edges |= Qt::LeftEdge;
    if (at.x() >= width() - kBorder)
        edges |= Qt::RightEdge;
    if (at.y() < kBorder)
        edges |= Qt::TopEdge;
    if (at.y() >= height() - kBorder)
        edges |= Qt::BottomEdge;
    if (event->button() == Qt::LeftButton && edges && windowHandle())
        windowHandle()->startSystemResize(edges);
}

void TForm4::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Highlight), kBorder);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.drawRect(QRectF(rect()).adjusted(kBorder / 2.0, kBorder / 2.0, -kBorder / 2.0, -kBorder / 2.0));
}

void TForm4::netWorkBegin(qint64 AWorkCountMax)
{
    m_shift = 0;
    while ((AWorkCountMax >> m_shift) > INT_MAX)
        ++m_shift;
    ui->pb->setMaximum(int(AWorkCountMax >> m_shift));
}

void TForm4::netWork(qint64 AWorkCount)
{
    // Like a native bar, the position stays inside the range; Qt would keep
    // any value while the range is empty.
    ui->pb->setValue(qBound(ui->pb->minimum(), int(qMin<qint64>(AWorkCount >> m_shift, INT_MAX)), ui->pb->maximum()));
}

void TForm4::netWorkEnd() { ui->pb->setValue(0); }
