/*
 * Declares the TForm4 widget, its public generated interface pointer, and the shared Form4
 * instance.
 */
#pragma once

#include <QWidget>

namespace Ui {
class TForm4;
}

class TForm4 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm4(QWidget *parent = nullptr);
    ~TForm4() override;

    Ui::TForm4 *ui;
};

extern TForm4 *Form4;
