#pragma once

#include "Globals.h"

#include <QDateTime>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class QLabel;
class QMenu;
class QTimer;

namespace Ui {
class TForm2;
}

// The time text of `data`, "> " and the message.
QString stampedLine(const QString &message);

// Sign number to its Portuguese name; "NULL" for anything but 1 to 12.
QString signo(int Numero);
// Day and month to sign number, 0 when the month is not 1 to 12.
int getSignoBR(int Dia, int Mes);

// Month number to its three-letter Portuguese abbreviation; "NULL" for
// anything but 1 to 12.
QString IntToMonth(int Number);

// The time text alarms are matched against: two-digit 24-hour hours, minutes
// and seconds joined by ":", whatever the user's regional format.
QString alarmTimeText(const QDateTime &when);
// Whether any of the alarm entries is due at `when`: equal, character for
// character, to its time text above.
bool alarmDue(const QStringList &entries, const QDateTime &when);

class TForm2 : public QMainWindow
{
    Q_OBJECT

public:
    explicit TForm2(QWidget *parent = nullptr);
    ~TForm2() override;

    void FormCreate();

    QLabel *dwPanel(int index) const;
    QTimer *tick;
    QTimer *alert;
    QMenu *PopupMenu1;
    QMenu *PopupMenu2;

    void appendLog(const QString &line);

    // Commands.
    void Button1Click();
    void Limpar2Click();
    void NovoAvento1Click();
    void Sair1Click();
    void Alarme1Click();
    void Novo1Click();
    void Button2Click();
    void Button3Click();
    void Remover1Click();
    void Limpar1Click();
    void Button4Click();
    void Button5Click();
    void Bloquear1Click();
    void AlterarSenha1Click();
    void Signo1Click();
    void rocar1Click();
    void Buscar1Click();
    void tickTimer();
    void alertTimer();
    void FormClose();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Ui::TForm2 *ui;

    void connectHandlers();
    void resetAlarmBoxes();
    void layoutPanels();
    QLabel *m_panels[4] = {};
};
