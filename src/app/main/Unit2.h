// The main window "Orvane Utilies": alarms, clock, sign, lock, events and updates gathered in one.
#pragma once

#include "app/main/Alarms.h"
#include "app/shell/Globals.h"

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

    // The window's creation, step by step.
    void buildControls();
    void buildStatusBar();
    void buildContextMenus();
    void fitClientArea();
    void connectHandlers();
    void startClock();

    void writeFirstRun(const QString &cfg);
    void resetAlarmBoxes();
    void layoutPanels();
    QLabel *m_panels[4] = {};
    // The alarms the clock reached, followed from the window's creation on.
    AlarmWatch m_alarmWatch;
};
