// One curl transfer run inside the Qt event loop.
#include "platform/net/CurlEventBridge.h"

#include "platform/OrvaneError.h"

#include <QSocketNotifier>

namespace platform::net {

CurlEventBridge::CurlEventBridge()
{
    m_multi = curl_multi_init();
    if (!m_multi)
        throw OrvaneError(QStringLiteral("Out of memory."));
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlEventBridge::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, static_cast<void *>(this));
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlEventBridge::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, static_cast<void *>(this));
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_owner, [this] { timerFired(); });
}

CurlEventBridge::~CurlEventBridge()
{
    if (m_easy)
        curl_multi_remove_handle(m_multi, m_easy);
    curl_multi_cleanup(m_multi);
    // Sockets curl did not report as removed are closed by now; their
    // notifiers must not be left watching a descriptor that may be reused.
    for (auto &[s, w] : m_watches) {
        if (w.read)
            w.read->setEnabled(false);
        if (w.write)
            w.write->setEnabled(false);
    }
}

CURLcode CurlEventBridge::run(CURL *easy)
{
    // Adding the handle only arms the timer; the work starts on the next
    // pass of the loop below.
    const CURLMcode added = curl_multi_add_handle(m_multi, easy);
    if (added != CURLM_OK)
        throw OrvaneError(QString::fromLocal8Bit(curl_multi_strerror(added)));
    m_easy = easy;

    while (!m_done)
        m_loop.exec();

    curl_multi_remove_handle(m_multi, m_easy);
    m_easy = nullptr;
    return m_result;
}

int CurlEventBridge::onSocket(CURL *, curl_socket_t s, int what, void *self, void *)
{
    static_cast<CurlEventBridge *>(self)->watchSocket(s, what);
    return 0;
}

int CurlEventBridge::onTimer(CURLM *, long timeoutMs, void *self)
{
    auto *b = static_cast<CurlEventBridge *>(self);
    // -1 cancels; 0 means "as soon as possible", which a 0 ms timer gives on
    // the next pass of the loop, outside this callback.
    if (timeoutMs < 0)
        b->m_timer.stop();
    else
        b->m_timer.start(int(qMin<long>(timeoutMs, 0x7fffffffL)));
    return 0;
}

void CurlEventBridge::watchSocket(curl_socket_t s, int what)
{
    if (what == CURL_POLL_REMOVE) {
        const auto it = m_watches.find(s);
        if (it == m_watches.end())
            return;
        // Disabled at once: the descriptor may be closed and reused before
        // the deferred deletion runs.
        for (QSocketNotifier *n : {it->second.read, it->second.write}) {
            if (n) {
                n->setEnabled(false);
                n->deleteLater();
            }
        }
        m_watches.erase(it);
        return;
    }

    Watch &w = m_watches[s];
    w.wanted = what;
    // Made disabled: applyWanted() turns on what curl asked for.
    const auto notifier = [this, s](QSocketNotifier::Type type, int cselect) {
        auto *n = new QSocketNotifier(qintptr(s), type, &m_owner);
        n->setEnabled(false);
        QObject::connect(n, &QSocketNotifier::activated, &m_owner,
                         [this, s, n, cselect] { socketReady(s, cselect, n); });
        return n;
    };
    if ((what & CURL_POLL_IN) && !w.read)
        w.read = notifier(QSocketNotifier::Read, CURL_CSELECT_IN);
    if ((what & CURL_POLL_OUT) && !w.write)
        w.write = notifier(QSocketNotifier::Write, CURL_CSELECT_OUT);
    applyWanted(w);
}

void CurlEventBridge::applyWanted(const Watch &w)
{
    if (w.read)
        w.read->setEnabled(w.wanted & CURL_POLL_IN);
    if (w.write)
        w.write->setEnabled(w.wanted & CURL_POLL_OUT);
}

void CurlEventBridge::socketReady(curl_socket_t s, int event, QSocketNotifier *notifier)
{
    if (m_inCurl > 0) {
        // Quiet the notifier until curl is free again, or a level-triggered
        // descriptor would spin the loop that user code is running.
        notifier->setEnabled(false);
        m_pendingSockets.emplace_back(s, event);
        return;
    }
    drive(s, event);
}

void CurlEventBridge::timerFired()
{
    if (m_inCurl > 0) {
        m_pendingTimeout = true;
        return;
    }
    drive(CURL_SOCKET_TIMEOUT, 0);
}

void CurlEventBridge::act(curl_socket_t s, int events)
{
    int running = 0;
    ++m_inCurl;
    curl_multi_socket_action(m_multi, s, events, &running);
    --m_inCurl;
    collectDone();
}

void CurlEventBridge::drive(curl_socket_t s, int events)
{
    act(s, events);

    // Replay what was held back while curl was busy.
    while (!m_done && (m_pendingTimeout || !m_pendingSockets.empty())) {
        std::vector<std::pair<curl_socket_t, int>> pending;
        pending.swap(m_pendingSockets);
        const bool timeout = std::exchange(m_pendingTimeout, false);
        for (const auto &[fd, ev] : pending) {
            const auto it = m_watches.find(fd);
            if (it == m_watches.end())
                continue;
            applyWanted(it->second);
            act(fd, ev);
        }
        if (timeout && !m_done)
            act(CURL_SOCKET_TIMEOUT, 0);
    }
}

void CurlEventBridge::collectDone()
{
    int queued = 0;
    while (CURLMsg *msg = curl_multi_info_read(m_multi, &queued)) {
        if (msg->msg != CURLMSG_DONE || msg->easy_handle != m_easy)
            continue;
        // The message belongs to curl and dies with the handle's removal.
        m_result = msg->data.result;
        m_done = true;
    }
    if (m_done) {
        m_timer.stop();
        m_loop.quit();
    }
}

} // namespace platform::net
