// The download window "Download": fetches a file over HTTP while its bar shows the bytes received.
#pragma once

#include "app/shell/Globals.h"
#include "platform/net/HttpClient.h"

#include <QProgressBar>
#include <QString>
#include <QWidget>
#include <functional>

namespace Ui {
class TForm4;
}

// The local file name a download is stored under: the address with every "/"
// turned into "\", cut after its last "\" or ":", or the whole text when it has
// neither. A query or fragment stays in the name; nothing is decoded.
QString fileNameOf(const QString &Link);

// A progress bar whose empty range (0 to 0) draws as an empty bar. Qt would
// animate a busy indicator there, but a body of unknown length shows no
// progress at all, and an animation would keep the processor busy while the
// download waits.
class RangeBar : public QProgressBar
{
public:
    using QProgressBar::QProgressBar;

protected:
    void initStyleOption(QStyleOptionProgressBar *option) const override;
};

// What tests put in place of the HTTP client for the download window (see
// Override.h): it answers the address through the same callbacks, or throws
// as the client would. An empty function is the real client.
struct HttpResponder
{
    using Hook = std::function<void(const QString &url, const platform::HttpCallbacks &callbacks)>;
    static Hook exchange(Hook responder);
};

class TForm4 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm4(QWidget *parent = nullptr);
    ~TForm4() override;

    // Fetches Link into the bin folder of the program and returns the local
    // path, showing this window while it runs. Throws OrvaneError; either way
    // the file is closed and the window hidden when it returns.
    QString download(const QString &Link);

    // The client's progress, as the bar shows it.
    void netWorkBegin(qint64 AWorkCountMax);
    void netWork(qint64 AWorkCount);
    void netWorkEnd();

    platform::HttpClient net; // keeps its cookies for the whole run

protected:
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::TForm4 *ui;

    void showCentred();

    // Byte counts of 2 GiB and more do not fit the bar's int range: both the
    // maximum and the position are shifted right by this many bits, fixed by
    // the last netWorkBegin.
    int m_shift = 0;
    bool m_transferring = false;
};
