#pragma once

#include <QString>
#include <QWidget>

namespace Ui {
class TForm3;
}

// The lock password while the program runs.
extern QString realpass;

class TForm3 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm3(QWidget *parent = nullptr);
    ~TForm3() override;

    void FormCreate();

    Ui::TForm3 *ui;
};

extern TForm3 *Form3;
