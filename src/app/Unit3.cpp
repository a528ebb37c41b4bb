/*
 * Holds the lock password. FormCreate loads it from the settings file into realpass; when none is
 * stored, it writes a fixed default there so the file and memory agree.
 */
#include "Unit3.h"

#include "ui_Unit3.h"

#include "Profile.h"
#include "Unit2.h"

QString realpass;
TForm3 *Form3 = nullptr;

TForm3::TForm3(QWidget *parent) : QWidget(parent), ui(new Ui::TForm3)
{
    ui->setupUi(this);
}

TForm3::~TForm3()
{
    if (Form3 == this)
        Form3 = nullptr;
    delete ui;
}

void TForm3::FormCreate()
{
    const QString cfg = configPath();
    realpass = platform::profile::readString(cfg, QStringLiteral("Personal"), QStringLiteral("Pass"));
    // An empty result covers both a missing key and an empty stored value.
    if (realpass.isEmpty()) {
        realpass = QStringLiteral("580vqm");
        platform::profile::writeString(cfg, QStringLiteral("Personal"), QStringLiteral("Pass"), realpass);
    }
}
