#pragma once

#include <QDateTime>
#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <memory>

class QLabel;
class QMenu;
class QTimer;

namespace Ui {
class TForm2;
}

// Program-wide values, kept by the main window for every window.
extern QString locpath;   // folder of the executable, with its trailing separator
extern QDateTime data;    // the clock snapshot
extern std::int32_t tvdia; // default day of a new event, as read at start-up
extern QString tvmes;     // default month of a new event, as stored
extern std::int32_t tvano; // default year of a new event
extern QString fase;      // release phase
extern QString localCFG;  // local copy of the release information last fetched
extern std::int32_t nasdia; // birth day last entered
extern std::int32_t nasmes; // birth month last entered

// The settings file beside the executable.
QString configPath();

// The time text of `data`, "> " and the message.
QString stampedLine(const QString &message);

// Sign number to its Portuguese name; "NULL" for anything but 1 to 12.
QString signo(int Numero);
// Day and month to sign number, 0 when the month is not 1 to 12.
int getSignoBR(int Dia, int Mes);

// The time text alarms are matched against: two-digit 24-hour hours, minutes
// and seconds joined by ":", whatever the user's regional format.
QString alarmTimeText(const QDateTime &when);

class TForm2 : public QMainWindow
{
    Q_OBJECT

public:
    explicit TForm2(QWidget *parent = nullptr);
    ~TForm2() override;

    void FormCreate();
    QString IntToMonth(int Number) const;

    // Controls other windows and the tests reach.
    Ui::TForm2 *ui;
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
    void connectHandlers();
    void resetAlarmBoxes();
    void layoutPanels();
    QLabel *m_panels[4] = {};
};

extern TForm2 *Form2;
