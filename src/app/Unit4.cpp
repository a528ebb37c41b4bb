/*
 * Builds the download window and, on destruction, clears its global pointer only if it still names
 * this window.
 */
#include "Unit4.h"

#include "ui_Unit4.h"

TForm4 *Form4 = nullptr;

TForm4::TForm4(QWidget *parent) : QWidget(parent), ui(new Ui::TForm4)
{
    ui->setupUi(this);
}

TForm4::~TForm4()
{
    if (Form4 == this)
        Form4 = nullptr;
    delete ui;
}
