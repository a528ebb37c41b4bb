#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>

class QTimer;

namespace Ui {
class TForm1;
}

// The window's size as taken at creation; a drag of the frame snaps back to it.
extern std::int32_t HEI;
extern std::int32_t WID;

// The event file of a title: locpath + "src" + separator + folded title + ".eve".
QString toFile(const QString &Texto);

class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    void FormCreate();
    void FormClose();

    Ui::TForm1 *ui;

protected:
    void closeEvent(QCloseEvent *event) override;
};

extern TForm1 *Form1;
