// One curl transfer run inside the Qt event loop.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <curl/curl.h>

#include <map>
#include <utility>
#include <vector>

class QSocketNotifier;

namespace platform::net {

// Runs one curl transfer inside the Qt event loop: curl's socket and timer
// callbacks become QSocketNotifiers and a QTimer, and the caller waits in a
// nested loop, so windows repaint, timers fire and other commands run while
// an idle wait costs no CPU. Knows nothing of HTTP.
//
// One bridge per transfer, with its own multi handle: a transfer started from
// inside another one's callbacks (where curl may not be re-entered) can still
// run to its end.
class CurlEventBridge
{
public:
    CurlEventBridge();
    ~CurlEventBridge();
    CurlEventBridge(const CurlEventBridge &) = delete;
    CurlEventBridge &operator=(const CurlEventBridge &) = delete;

    // Drives `easy` until curl reports it done and returns curl's result;
    // the handle is out of the multi handle again on return.
    CURLcode run(CURL *easy);

private:
    struct Watch
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
        int wanted = 0; // CURL_POLL_* as curl last asked
    };

    static int onSocket(CURL *, curl_socket_t s, int what, void *self, void *);
    static int onTimer(CURLM *, long timeoutMs, void *self);

    void watchSocket(curl_socket_t s, int what);
    void applyWanted(const Watch &w);
    void socketReady(curl_socket_t s, int event, QSocketNotifier *notifier);
    void timerFired();
    void act(curl_socket_t s, int events);
    void drive(curl_socket_t s, int events);
    void collectDone();

    CURLM *m_multi = nullptr;
    CURL *m_easy = nullptr;

    QObject m_owner; // parent of the notifiers, so none outlives the bridge
    QTimer m_timer;
    QEventLoop m_loop;
    std::map<curl_socket_t, Watch> m_watches;

    // Events that arrived while curl was on the stack (a callback ran user
    // code that pumped the event loop); handed to curl once it returns.
    int m_inCurl = 0;
    std::vector<std::pair<curl_socket_t, int>> m_pendingSockets;
    bool m_pendingTimeout = false;

    bool m_done = false;
    CURLcode m_result = CURLE_OK;
};

} // namespace platform::net
