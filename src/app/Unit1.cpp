/*
 * The event window. Closing it for any reason re-enables the main window through a guarded
 * handler. Its destructor clears the global pointer only when it still names this window.
 */
#include "Unit1.h"

#include "ui_Unit1.h"

#include "Guard.h"
#include "Unit2.h"

#include <QCloseEvent>

std::int32_t HEI = 0;
std::int32_t WID = 0;
TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *parent) : QWidget(parent), ui(new Ui::TForm1)
{
    ui->setupUi(this);
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
    delete ui;
}

void TForm1::FormCreate() {}

void TForm1::FormClose() { Form2->setEnabled(true); }

void TForm1::closeEvent(QCloseEvent *event)
{
    guarded([this] { FormClose(); });
    // The close is accepted even when FormClose threw.
    event->accept();
}
