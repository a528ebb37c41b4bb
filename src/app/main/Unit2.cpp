// The main window: clock, alarms, sign, lock commands and the update check.
#include "app/main/Unit2.h"

#include "ui_Unit2.h"

#include "app/events/Unit1.h"
#include "app/lock/LockDesktop.h"
#include "app/lock/Unit3.h"
#include "app/look/Dialogs.h"
#include "app/look/DropDowns.h"
#include "app/look/Look.h"
#include "app/look/Placement.h"
#include "app/main/Alarms.h"
#include "app/main/Calendar.h"
#include "app/shell/Guard.h"
#include "app/shell/Settings.h"
#include "app/updates/Unit4.h"
#include "platform/IntParse.h"
#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/LockSurface.h"
#include "platform/desktop/WindowSystem.h"
#include "platform/files/ProgramFolder.h"
#include "platform/sound/Tone.h"
#include "platform/time/Clock.h"
#include "platform/time/Pause.h"
#include "platform/time/Regional.h"

#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

// A panel of the status bar: its text inside a thin grey line.
class StatusPanel : public QLabel
{
public:
    StatusPanel(const QString &text, QWidget *parent) : QLabel(text, parent)
    {
        setContentsMargins(4, 1, 4, 1);
        // As a framed label's: half an "x" in from its side.
        setIndent(fontMetrics().horizontalAdvance(u'x') / 2);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        QPainter painter(this);
        painter.setPen(QColor(0xb8, 0xb8, 0xb8));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// The activity log keeps its lines 13 pixels apart.
class LogLine : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 13};
    }
};

} // namespace

QString stampedLine(const QString &message)
{
    return platform::regional::timeText(data) + QStringLiteral("> ") + message;
}

TForm2::TForm2(QWidget *parent)
    : QMainWindow(parent), tick(new QTimer(this)), alert(new QTimer(this)), PopupMenu1(new QMenu(this)),
      PopupMenu2(new QMenu(this)), ui(new Ui::TForm2), m_alarmWatch(platform::clock::now())
{
    buildControls();
    buildStatusBar();
    buildContextMenus();
    fitClientArea();
    connectHandlers();
    startClock();
}

void TForm2::buildControls()
{
    // Every control in Tahoma 11, the status panels and menus included, on
    // white.
    look::pinFont(this, look::face(QStringLiteral("Tahoma"), 11));
    look::background(this, Qt::white);
    ui->setupUi(this);
    look::listFollowsText(this);
    placement::keepInsideWorkArea(this);

    look::background(ui->Panel4, Qt::white);
    look::background(ui->Panel2, QColor(0xFF, 0x80, 0x00));
    look::background(ui->Panel3, QColor(0x00, 0x00, 0xFF));
    for (QLabel *label : {ui->Label3}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(p);
    }
    ui->ListBox3->setUniformItemSizes(true);
    ui->ListBox3->setItemDelegate(new LogLine(ui->ListBox3));
}

void TForm2::buildStatusBar()
{
    // Status bar panels: three of fixed width, the clock taking the rest of
    // the bar. They are placed by hand (layoutPanels): the bar's own layout
    // keeps spacing between its items and a size grip that would eat into
    // the clock's panel.
    ui->dw->setSizeGripEnabled(false);
    static const char16_t *const texts[] = {u"Seu Signo:", u"NULL", u"Fase:", u"00/00"};
    for (int i = 0; i < 4; ++i) {
        auto *label = new StatusPanel(QString::fromUtf16(texts[i]), ui->dw);
        label->setObjectName(QStringLiteral("dwPanel%1").arg(i));
        m_panels[i] = label;
    }
    ui->dw->installEventFilter(this);
    layoutPanels();
    m_panels[1]->setAlignment(Qt::AlignCenter);
}

void TForm2::buildContextMenus()
{
    PopupMenu1->addAction(ui->Novo1);
    PopupMenu1->addAction(ui->Remover1);
    PopupMenu1->addAction(ui->Limpar1);
    PopupMenu2->addAction(ui->Limpar2);
    ui->ListBox2->setContextMenuPolicy(Qt::CustomContextMenu);
    ui->ListBox3->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->ListBox2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(ui->ListBox2->viewport()->mapToGlobal(pos)); });
    connect(ui->ListBox3, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu2->popup(ui->ListBox3->viewport()->mapToGlobal(pos)); });
}

void TForm2::fitClientArea()
{
    // The centre has no layout of its own: the two floating panels keep their
    // places while the columns follow the window's size.
    ui->client->installEventFilter(this);

    // The client area is 779 x 455 below the menu bar.
    resize(779, 455 + ui->MainMenu1->sizeHint().height());
}

TForm2::~TForm2()
{
    if (Form2 == this)
        Form2 = nullptr;
    delete ui;
}

QLabel *TForm2::dwPanel(int index) const { return m_panels[index]; }

void TForm2::connectHandlers()
{
    // A disabled window takes no input, whatever road the input takes: an
    // item triggered from outside the menus (a screen reader's action, say)
    // while the lock or the new-event window is up does nothing.
    const auto onTrigger = [this](QAction *action, void (TForm2::*handler)()) {
        connect(action, &QAction::triggered, this, [this, run = guard(this, handler)] {
            if (isEnabled())
                run();
        });
    };
    onTrigger(ui->NovoAvento1, &TForm2::NovoAvento1Click);
    onTrigger(ui->Alarme1, &TForm2::Alarme1Click);
    onTrigger(ui->Signo1, &TForm2::Signo1Click);
    onTrigger(ui->rocar1, &TForm2::rocar1Click);
    onTrigger(ui->Sair1, &TForm2::Sair1Click);
    onTrigger(ui->Bloquear1, &TForm2::Bloquear1Click);
    onTrigger(ui->AlterarSenha1, &TForm2::AlterarSenha1Click);
    onTrigger(ui->Novo1, &TForm2::Novo1Click);
    onTrigger(ui->Remover1, &TForm2::Remover1Click);
    onTrigger(ui->Limpar1, &TForm2::Limpar1Click);
    onTrigger(ui->Limpar2, &TForm2::Limpar2Click);
    onTrigger(ui->Buscar1, &TForm2::Buscar1Click);

    const auto onClick = [this](QPushButton *button, void (TForm2::*handler)()) {
        connect(button, &QPushButton::clicked, this, guard(this, handler));
    };
    onClick(ui->Button1, &TForm2::Button1Click);
    onClick(ui->Button2, &TForm2::Button2Click);
    onClick(ui->Button3, &TForm2::Button3Click);
    onClick(ui->Button4, &TForm2::Button4Click);
    onClick(ui->Button5, &TForm2::Button5Click);

    connect(tick, &QTimer::timeout, this, guard(this, &TForm2::tickTimer));
    connect(alert, &QTimer::timeout, this, guard(this, &TForm2::alertTimer));
}

void TForm2::startClock()
{
    // The clock is read four times a second; an alarm that comes due arms
    // the alert, which sounds a second later.
    tick->setInterval(250);
    alert->setInterval(1000);
    tick->start();
}

bool TForm2::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->client && event->type() == QEvent::Resize)
        ui->body->setGeometry(ui->client->rect());
    else if (watched == ui->dw && event->type() == QEvent::Resize)
        layoutPanels();
    return QMainWindow::eventFilter(watched, event);
}

void TForm2::layoutPanels()
{
    static const int widths[] = {80, 150, 300};
    const int height = ui->dw->height();
    int left = 0;
    for (int i = 0; i < 3; ++i) {
        m_panels[i]->setGeometry(left, 0, widths[i], height);
        left += widths[i];
    }
    m_panels[3]->setGeometry(left, 0, qMax(0, ui->dw->width() - left), height);
}

void TForm2::appendLog(const QString &line) { ui->ListBox3->addItem(line); }

void TForm2::FormCreate()
{
    ::data = platform::clock::now();
    appendLog(stampedLine(QStringLiteral("Carregando módulos.")));
    m_panels[3]->setText(platform::regional::dateText(::data));
    locpath.clear(); // nothing is reached through a folder that cannot be used
    locpath = platform::programFolder();

    const QString cfg = configPath();
    tvmes = settings::readString(cfg, settings::config::month);
    tvdia = settings::readInteger(cfg, settings::config::day);
    tvano = settings::readInteger(cfg, settings::config::year);
    fase = settings::readString(cfg, settings::config::phase);

    // A folder that cannot be made is not reported here: recording an event
    // there reports its own error.
    if (const QString src = platform::systemPath(locpath + QStringLiteral("src")); !src.isEmpty())
        QDir().mkpath(src);

    m_panels[1]->setText(signo(settings::readInteger(cfg, settings::config::sign)));

    if (fase.isEmpty())
        writeFirstRun(cfg);

    m_panels[2]->setText(QStringLiteral("Fase: ") + fase);

    for (int m = 0; m < 60; ++m)
        ui->ComboBox2->addItem(QString::asprintf("%02d", m));
    for (int h = 0; h < 24; ++h)
        ui->ComboBox1->addItem(QString::asprintf("%02d", h));

    appendLog(stampedLine(QStringLiteral("Módulos carregados.")));
}

void TForm2::writeFirstRun(const QString &cfg)
{
    // In this order, so that a first run's file reads as it always has.
    namespace first = settings::firstRun;
    settings::writeInteger(cfg, settings::config::year, first::year);
    tvano = first::year;
    settings::writeInteger(cfg, settings::config::day, first::day);
    tvdia = first::day;
    settings::writeInteger(cfg, settings::config::month, first::month);
    tvmes = QString::number(first::month);
    settings::writeString(cfg, settings::config::phase, first::phase);
    fase = first::phase;
    settings::writeInteger(cfg, settings::config::sign, first::sign);
    m_panels[1]->setText(signo(first::sign));
}

void TForm2::Button1Click() { dialogs::message(QStringLiteral("Programa ainda em fase: ") + fase); }

void TForm2::Limpar2Click() { ui->ListBox3->clear(); }

void TForm2::NovoAvento1Click()
{
    Form1->show();
    setEnabled(false);
}

void TForm2::Sair1Click()
{
    Form1->hide();
    hide();
    Form3->hide();
    platform::pause(1000);
    close();
}

void TForm2::FormClose() { alert->stop(); }

void TForm2::closeEvent(QCloseEvent *event)
{
    // A disabled main window (the lock is on, the new-event window is open)
    // takes no input, and a close request from the window system (Alt+F4, a
    // task bar's close) is input: refused. The program's own closes, "Sair"
    // and the end of a session, are not spontaneous and still end it.
    if (!isEnabled() && event->spontaneous()) {
        event->ignore();
        return;
    }
    guarded([this] { FormClose(); });
    event->accept();
    quitWhenIdle();
}

// ---- Clock and alarms ----------------------------------------------------

void TForm2::tickTimer()
{
    ::data = platform::clock::now();
    m_panels[3]->setText(platform::regional::dateText(::data) + QStringLiteral(" | ") +
                         platform::regional::timeText(::data));
    QStringList entries;
    for (int i = 0; i < ui->ListBox2->count(); ++i)
        entries << ui->ListBox2->item(i)->text();
    const QList<DueAlarm> due = m_alarmWatch.due(entries, ::data);
    for (const DueAlarm &alarm : due) {
        // One the clock jumped over, or that came while the program was held
        // up: it rings now, and the log says why it rings late.
        if (alarm.lateMs >= 1000)
            appendLog(stampedLine(QStringLiteral("Alarme das %1 tocou com atraso.").arg(alarm.entry)));
    }
    // An armed alert keeps its interval: alarms due together sound once.
    if (!due.isEmpty() && !alert->isActive())
        alert->start();
}

void TForm2::alertTimer()
{
    alert->stop();
    platform::tone::beep(1000, 200);
    platform::tone::beep(600, 200);
    platform::tone::beep(300, 200);
    dialogs::message(QStringLiteral("ALERTA!"));
    platform::tone::beep(2000, 300);
}

void TForm2::Alarme1Click() { ui->Panel2->show(); }

void TForm2::Novo1Click() { Alarme1Click(); }

void TForm2::resetAlarmBoxes()
{
    ui->ComboBox1->setEditText(QStringLiteral("00"));
    ui->ComboBox2->setEditText(QStringLiteral("00"));
}

void TForm2::Button2Click()
{
    ui->ListBox2->addItem(ui->ComboBox1->currentText() + u':' + ui->ComboBox2->currentText() + QStringLiteral(":00"));
    ui->Panel2->hide();
    resetAlarmBoxes();
}

void TForm2::Button3Click()
{
    ui->Panel2->hide();
    resetAlarmBoxes();
}

void TForm2::Remover1Click()
{
    const QList<QListWidgetItem *> selected = ui->ListBox2->selectedItems();
    if (!selected.isEmpty())
        delete selected.front();
}

void TForm2::Limpar1Click() { ui->Panel3->show(); }

void TForm2::Button4Click()
{
    ui->ListBox2->clear();
    ui->Panel3->hide();
}

void TForm2::Button5Click() { ui->Panel3->hide(); }

// ---- Zodiac sign ---------------------------------------------------------

void TForm2::Signo1Click()
{
    const QString shown = m_panels[1]->text();
    if (shown != QStringLiteral("NULL"))
        dialogs::message(QStringLiteral("Seu Signo é: ") + shown);
    else
        rocar1Click();
}

void TForm2::rocar1Click()
{
    // Only the first two characters count, so "04(Abril)" still reads as 4.
    const QString month = dialogs::input(
        QStringLiteral("INFO"), QStringLiteral("Qual o seu mês de Nascimento? (Ex. 04(Abril))"), QStringLiteral("04"));
    nasmes = platform::strToInt(month.left(2));
    const QString day = dialogs::input(QStringLiteral("INFO"), QStringLiteral("Qual o seu dia de Nascimento? (Ex. 24)"),
                                       QStringLiteral("24"));
    nasdia = platform::strToInt(day.left(2));

    const int sign = getSignoBR(nasdia, nasmes);
    m_panels[1]->setText(signo(sign));

    const QString cfg = configPath();
    settings::writeInteger(cfg, settings::config::day, nasdia);
    settings::writeInteger(cfg, settings::config::month, nasmes);
    settings::writeInteger(cfg, settings::config::sign, sign);
}

// ---- Update check --------------------------------------------------------

void TForm2::Buscar1Click()
{
    const QString address = settings::readString(configPath(), settings::config::download);
    // Assigned only once the download has returned: a failed check leaves the
    // last good copy in place.
    localCFG = Form4->download(address);

    const QString version = settings::readString(localCFG, settings::release::id);
    const QString date = settings::readString(localCFG, settings::release::date);
    appendLog(stampedLine(QStringLiteral("Informações de atualização:")));
    appendLog(QStringLiteral("Data de Lançamento: ") + date);
    appendLog(QStringLiteral("Versão: ") + version);
    appendLog(QStringLiteral("# Para baixar, vá em \"Atualizações > Atualizar\" #"));
}

// ---- Screen lock ---------------------------------------------------------

void TForm2::Bloquear1Click()
{
    const QString tmppass = dialogs::input(QStringLiteral("Verificação"), QStringLiteral("Digite a senha atual:"),
                                           settings::firstRun::password);
    if (tmppass != realpass) {
        dialogs::message(QStringLiteral("ERRO: SENHA INCORRETA!"));
        return;
    }
    // Where the desktop does not leave the keys to the lock, the user hears
    // so first; where the lock could not be opened or seen, it stays down.
    const LockAdvice advice = lockAdvice(platform::desktop(), platform::lockSurfaceAvailable());
    // GNOME keeps the user's answer to its question under the program's
    // desktop entry, which it must have found by the time the lock asks.
    if (advice.surface)
        platform::keepDesktopEntry();
    if (!advice.text.isEmpty())
        dialogs::message(advice.text);
    if (advice.cover == LockAdvice::Cover::Refused)
        return;
    Form3->lock();
}

void TForm2::AlterarSenha1Click()
{
    // Every read and write goes to the file afresh: the current password is
    // the stored one, not the one in memory.
    const QString cfg = configPath();
    const settings::Entry &stored = settings::config::password;
    QString AtualPass =
        dialogs::input(QStringLiteral("PASSWORD"), QStringLiteral("Digite a sua senha ATUAL:"), QString());
    const QString NewPass =
        dialogs::input(QStringLiteral("PASSWORD"), QStringLiteral("Digite a sua NOVA senha:"), QString());

    if (settings::readString(cfg, stored) == AtualPass) {
        // A refused write ends the command here, before realpass changes.
        settings::writeString(cfg, stored, NewPass);
        realpass = NewPass;
        AtualPass = NewPass;
    } else {
        dialogs::message(QStringLiteral("Houve um erro!"));
    }
    // What the file gives back is what the next start will use.
    if (settings::readString(cfg, stored) != AtualPass)
        dialogs::message(QStringLiteral("As senhas não conferem!"));
    if (AtualPass.isEmpty() || NewPass.isEmpty())
        dialogs::message(QStringLiteral("Alguns espaços estvam em branco!"));
}
