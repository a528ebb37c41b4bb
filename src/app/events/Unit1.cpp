// The new-event window: its handlers, the hour and minute correction, and toFile.
#include "app/events/Unit1.h"

#include "ui_Unit1.h"

#include "app/events/Typing.h"
#include "app/look/Dialogs.h"
#include "app/look/DropDowns.h"
#include "app/look/Look.h"
#include "app/look/Placement.h"
#include "app/main/Calendar.h"
#include "app/main/Unit2.h"
#include "app/shell/Guard.h"
#include "app/shell/Settings.h"
#include "platform/IntParse.h"
#include "platform/OrvaneError.h"
#include "platform/files/ProgramFolder.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

QString eventFolder() { return locpath + QStringLiteral("src") + QDir::separator(); }

// A title such as "../x" would put its file outside the event folder.
bool insideEventFolder(const QString &path)
{
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(eventFolder())) + u'/';
    return QDir::cleanPath(QDir::fromNativeSeparators(path)).startsWith(folder);
}

} // namespace

QString toFile(const QString &Texto)
{
    QString name;
    name.reserve(Texto.size());
    for (QChar c : Texto) {
        if (c == u' ')
            continue;
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
        name += c;
    }
    static const struct
    {
        char16_t letter;
        char16_t plain;
    } rows[] = {{u'á', u'a'}, {u'é', u'e'}, {u'í', u'i'}, {u'ó', u'o'}, {u'ú', u'u'}, {u'â', u'a'}, {u'ê', u'e'},
                {u'î', u'i'}, {u'ô', u'o'}, {u'û', u'u'}, {u'ã', u'a'}, {u'õ', u'o'}, {u'ü', u'u'}};
    for (const auto &row : rows)
        name.replace(QChar(row.letter), QChar(row.plain), Qt::CaseInsensitive);
    return eventFolder() + name + QStringLiteral(".eve");
}

bool eventRecorded(const QString &path)
{
    const QFileInfo target(path);
    const QString reached = platform::systemPath(target.path());
    if (reached.isEmpty())
        return false;
    const QDir folder(reached);
    const QStringList files = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    return std::any_of(files.cbegin(), files.cend(),
                       [&](const QString &file) { return file.compare(target.fileName(), Qt::CaseInsensitive) == 0; });
}

void correctTime(QString &hour, QString &minute)
{
    if (minute.size() >= 2 && hour.size() >= 2) {
        if (platform::strToInt(minute) >= 60) {
            minute = QStringLiteral("00");
            hour = QString::number(qint64(platform::strToInt(hour)) + 1);
        } else if (const qint64 h = platform::strToInt(hour); h >= 24) {
            hour = QString::number(h - 24);
        }
    }
    if (hour.size() == 1)
        hour.prepend(u'0');
    if (minute.size() == 1)
        minute.prepend(u'0');
}

TForm1::TForm1(QWidget *parent) : QWidget(parent), correction(new QTimer(this)), ui(new Ui::TForm1)
{
    // A dialog: the window manager learns that the main window owns it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // Every control in Arial Narrow bold 13, on white.
    look::pinFont(this, look::face(QStringLiteral("Arial Narrow"), 13, true));
    look::background(this, Qt::white);
    ui->setupUi(this);
    look::listFollowsText(this);
    placement::keepInsideWorkArea(this);
    // Window managers that honour size hints keep the frame from being
    // dragged at all; FormResize snaps it back under those that do not.
    setFixedSize(size());

    // The limits bind what the user types; the program may set longer texts
    // (the correction can put three digits into the hour).
    limitTyping(ui->Edit1, 2);
    limitTyping(ui->ComboBox1->lineEdit(), 3);
    limitTyping(ui->ComboBox2->lineEdit(), 4);
    limitTyping(ui->Edit3, 2);
    limitTyping(ui->Edit4, 2);

    connect(ui->Button1, &QPushButton::clicked, this, guard(this, &TForm1::Button1Click));
    correction->setInterval(1000);
    connect(correction, &QTimer::timeout, this, guard(this, &TForm1::correctionTimer));
    correction->start();
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
    delete ui;
}

void TForm1::FormCreate()
{
    HEI = height();
    WID = width();
    for (int year = 2013; year <= 2050; ++year)
        ui->ComboBox2->addItem(QString::number(year));
    ui->ComboBox2->setEditText(QString::number(tvano));
    ui->Edit1->setText(QString::number(tvdia));
    ui->ComboBox1->setEditText(IntToMonth(platform::strToInt(tvmes)));
}

void TForm1::FormResize()
{
    if (HEI > 0 && WID > 0 && (height() != HEI || width() != WID))
        resize(WID, HEI);
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    guarded([this] { FormResize(); });
}

void TForm1::correctionTimer()
{
    QString hour = ui->Edit3->text();
    QString minute = ui->Edit4->text();
    const auto apply = [&] {
        if (ui->Edit3->text() != hour)
            ui->Edit3->setText(hour);
        if (ui->Edit4->text() != minute)
            ui->Edit4->setText(minute);
    };
    try {
        correctTime(hour, minute);
    } catch (const OrvaneError &e) {
        apply();
        if (e.text() == m_reported)
            return;
        m_reported = e.text();
        throw;
    }
    apply();
    m_reported.clear();
}

void TForm1::Button1Click()
{
    const Ui::TForm1 &f = *ui;
    if (f.Edit1->text().isEmpty() && f.Edit2->text().isEmpty() && f.Edit3->text().isEmpty() &&
        f.Edit4->text().isEmpty() && f.ComboBox1->currentText().isEmpty() && f.ComboBox2->currentText().isEmpty()) {
        dialogs::message(QStringLiteral("Há campos em branco."));
        return;
    }

    const QString path = toFile(f.Edit2->text());
    if (!insideEventFolder(path))
        throw OrvaneError(QStringLiteral("Unable to write to ") + path);
    if (eventRecorded(path)) {
        dialogs::message(QStringLiteral("O evento já está registrado."));
        return;
    }

    try {
        namespace event = settings::event;
        settings::writeString(path, event::day, f.Edit1->text());
        settings::writeString(path, event::month, f.ComboBox1->currentText());
        settings::writeString(path, event::year, f.ComboBox2->currentText());
        settings::writeString(path, event::hour, f.Edit3->text());
        settings::writeString(path, event::minute, f.Edit4->text());
        settings::writeString(path, event::title, f.Edit2->text());
    } catch (const OrvaneError &) {
        // A half-written event is no record of it, and would only make the
        // next try say that it is registered; the file did not exist before.
        QFile::remove(platform::systemPath(path));
        throw;
    }

    dialogs::message(QStringLiteral("Registrado!"));
    close();
}

void TForm1::FormClose() { Form2->setEnabled(true); }

void TForm1::closeEvent(QCloseEvent *event)
{
    guarded([this] { FormClose(); });
    event->accept();
}

void TForm1::hideEvent(QHideEvent *event)
{
    // However the window goes ("Registrado!", its close box, the main
    // window's command), the keyboard goes back to the main window.
    QWidget::hideEvent(event);
    placement::activateAgain(Form2);
}
