#pragma once

#include <QChar>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>
#include <cstdint>

class QAction;
class QMenu;
class QTimer;

namespace Ui {
class TForm3;
}

// The lock password while the program runs.
extern QString realpass;

// Half of a whole number to its integer part: the number's decimal text in the
// user's notation, cut at the decimal separator. Any separator is recognised,
// so a half such as 682.5 gives 682 under every locale.
std::int32_t arredondarREAL(double NReal);
// Tests write the halves with a separator of their choice; QChar() gives the
// user's back.
void setDecimalSeparatorForTests(QChar separator);

// The lock panel's top-left corner: centred on a screen of that size, each half
// cut to a whole pixel.
QPoint panelPosition(const QSize &screen, const QSize &panel);

class TForm3 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm3(QWidget *parent = nullptr);
    ~TForm3() override;

    void FormCreate();
    void FormShow();
    void FormClose();
    void Enter1Click();
    void tick2Timer();

    Ui::TForm3 *ui;
    // The hidden menu: no entry is ever shown, its one item only binds Enter.
    QMenu *BUTTONS1;
    QAction *Enter1;
    QTimer *tick2; // refocus while locked

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void coverOtherScreens();
    void uncoverOtherScreens();

    bool m_quitting = false;
    // White windows over every screen but the primary one while locked.
    QList<QWidget *> m_covers;
};

extern TForm3 *Form3;
