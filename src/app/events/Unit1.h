// The new-event window "Novo Evento": records a dated event as a small INI file.
#pragma once

#include "app/shell/Globals.h"

#include <QString>
#include <QWidget>
#include <cstdint>

class QTimer;

namespace Ui {
class TForm1;
}

// The event file of a title: locpath + "src" + separator + folded title + ".eve".
// Folding: ASCII lower case, spaces dropped, the common Portuguese accents
// replaced by their plain vowel whatever their case.
QString toFile(const QString &Texto);

// Whether an event is recorded at `path`: a file (not a folder) whose name
// equals the path's name without regard to letter case, so that "Ação" and
// "AÇÃO" are one event on every file system.
bool eventRecorded(const QString &path);

// One run of the time correction on the hour and minute texts. Throws the
// conversion error for a text that must be read as a number and is not one;
// what was changed before that stays changed.
void correctTime(QString &hour, QString &minute);

class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    void FormCreate();
    void FormResize();
    void FormClose();
    void correctionTimer();
    void Button1Click();

    QTimer *correction;

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Ui::TForm1 *ui;

    // The last conversion error the correction reported, so that a bad text
    // is told once and not every second.
    QString m_reported;
};
