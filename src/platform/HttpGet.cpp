#include "HttpGet.h"

#include "OrvaneError.h"

#include <QByteArray>
#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>

#include <cerrno>
#include <exception>
#include <map>
#include <utility>
#include <vector>

namespace platform {

namespace {

const char *const kAccept = "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
const char *const kAcceptEncoding = "Accept-Encoding: identity";
const char *const kUserAgent = "User-Agent: Mozilla/3.0 (compatible; Indy Library)";

void initCurlOnce()
{
    static const bool done = [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw OrvaneError(QStringLiteral("The HTTP library could not be initialised."));
        return true;
    }();
    (void)done;
}

// Servers name their status in whatever bytes they like: take UTF-8 when it is
// UTF-8, Latin-1 otherwise, so the user reads the reason as it was sent.
QString decodeStatusLine(const QByteArray &raw)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(raw);
    if (utf8.hasError())
        text = QString::fromLatin1(raw);
    return text;
}

QByteArray chopLineEnd(const char *data, std::size_t size)
{
    QByteArray line(data, qsizetype(size));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

// One get(): its own multi handle, easy handle, notifiers and timer. Keeping
// the multi handle per request means a get() started from inside another
// one's callbacks (where curl may not be re-entered) can still run to its end.
class Transfer
{
public:
    Transfer(CURLSH *share, const HttpCallbacks &callbacks, int connectTimeoutMs);
    ~Transfer();
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;

    void run(const QString &url);

private:
    struct Watch
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
        int wanted = 0; // CURL_POLL_* as curl last asked
    };

    static int onSocket(CURL *, curl_socket_t s, int what, void *self, void *);
    static int onTimer(CURLM *, long timeoutMs, void *self);
    static std::size_t onHeader(char *data, std::size_t size, std::size_t count, void *self);
    static std::size_t onBody(char *data, std::size_t size, std::size_t count, void *self);

    void setupEasy(const QString &url);
    void watchSocket(curl_socket_t s, int what);
    void applyWanted(const Watch &w);
    void socketReady(curl_socket_t s, int event, QSocketNotifier *notifier);
    void timerFired();
    void drive(curl_socket_t s, int events);
    void collectDone();
    void header(const char *data, std::size_t size);
    bool body(const char *data, std::size_t size);
    void finish();
    QString failureText() const;

    const HttpCallbacks &m_cb;
    const int m_connectTimeoutMs;
    CURLSH *const m_share;
    CURLM *m_multi = nullptr;
    CURL *m_easy = nullptr;
    curl_slist *m_headers = nullptr;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};

    QObject m_owner; // parent of the notifiers, so none outlives the transfer
    QTimer m_timer;
    QEventLoop m_loop;
    std::map<curl_socket_t, Watch> m_watches;

    // Events that arrived while curl was on the stack (a callback of ours ran
    // user code that pumped the event loop); handed to curl once it returns.
    int m_inCurl = 0;
    std::vector<std::pair<curl_socket_t, int>> m_pendingSockets;
    bool m_pendingTimeout = false;

    bool m_done = false;
    CURLcode m_result = CURLE_OK;

    QByteArray m_statusLine;    // last status line, as received minus CR LF
    bool m_expectStatus = true; // the next header line starts a response
    bool m_finalHeadersDone = false;
    long m_finalCode = 0;
    bool m_accepted = false; // final status is 2xx: the body goes to the sink
    bool m_began = false;
    bool m_ended = false;
    qint64 m_received = 0;
    std::exception_ptr m_userError;
};

Transfer::Transfer(CURLSH *share, const HttpCallbacks &callbacks, int connectTimeoutMs)
    : m_cb(callbacks), m_connectTimeoutMs(connectTimeoutMs), m_share(share)
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_owner, [this] { timerFired(); });
}

Transfer::~Transfer()
{
    if (m_multi && m_easy)
        curl_multi_remove_handle(m_multi, m_easy);
    if (m_easy)
        curl_easy_cleanup(m_easy);
    if (m_multi)
        curl_multi_cleanup(m_multi);
    curl_slist_free_all(m_headers);
    // Sockets curl did not report as removed are closed by now; their
    // notifiers must not be left watching a descriptor that may be reused.
    for (auto &[s, w] : m_watches) {
        if (w.read)
            w.read->setEnabled(false);
        if (w.write)
            w.write->setEnabled(false);
    }
}

void Transfer::setupEasy(const QString &url)
{
    m_easy = curl_easy_init();
    if (!m_easy)
        throw OrvaneError(QStringLiteral("Out of memory."));

    // Non-ASCII characters and blanks in what the user typed are sent
    // percent-encoded as UTF-8; an unparsable address goes to curl as is so
    // the user reads curl's complaint about it.
    const QUrl parsed(url, QUrl::TolerantMode);
    const QByteArray urlBytes = parsed.isValid() ? parsed.toEncoded() : url.toUtf8();

    // curl writes its own Host first and its cookie line right after the
    // built-in headers, ahead of everything in this list.
    for (const char *h : {kAccept, kAcceptEncoding, kUserAgent}) {
        curl_slist *grown = curl_slist_append(m_headers, h);
        if (!grown)
            throw OrvaneError(QStringLiteral("Out of memory."));
        m_headers = grown;
    }

    auto set = [this](CURLoption option, auto value) {
        const CURLcode rc = curl_easy_setopt(m_easy, option, value);
        if (rc != CURLE_OK)
            throw OrvaneError(QString::fromLocal8Bit(curl_easy_strerror(rc)));
    };
    set(CURLOPT_ERRORBUFFER, m_errorBuffer);
    set(CURLOPT_URL, urlBytes.constData()); // curl copies strings it is given
    set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_PROTOCOLS_STR, "http");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_PROXY, ""); // never pick a proxy up from the environment
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_FAILONERROR, 0L);
    set(CURLOPT_CONNECTTIMEOUT_MS, long(m_connectTimeoutMs));
    set(CURLOPT_HTTPHEADER, m_headers);
    set(CURLOPT_SHARE, m_share);
    set(CURLOPT_COOKIEFILE, ""); // cookie engine on, nothing read from disk
    set(CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    set(CURLOPT_HEADERDATA, static_cast<void *>(this));
    set(CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    set(CURLOPT_WRITEDATA, static_cast<void *>(this));
}

void Transfer::run(const QString &url)
{
    setupEasy(url);

    m_multi = curl_multi_init();
    if (!m_multi)
        throw OrvaneError(QStringLiteral("Out of memory."));
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &Transfer::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, static_cast<void *>(this));
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &Transfer::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, static_cast<void *>(this));

    // Adding the handle only arms the timer; the work starts on the next
    // pass of the loop below.
    const CURLMcode added = curl_multi_add_handle(m_multi, m_easy);
    if (added != CURLM_OK)
        throw OrvaneError(QString::fromLocal8Bit(curl_multi_strerror(added)));

    while (!m_done)
        m_loop.exec();

    finish();
}

int Transfer::onSocket(CURL *, curl_socket_t s, int what, void *self, void *)
{
    static_cast<Transfer *>(self)->watchSocket(s, what);
    return 0;
}

int Transfer::onTimer(CURLM *, long timeoutMs, void *self)
{
    auto *t = static_cast<Transfer *>(self);
    // -1 cancels; 0 means "as soon as possible", which a 0 ms timer gives on
    // the next pass of the loop, outside this callback.
    if (timeoutMs < 0)
        t->m_timer.stop();
    else
        t->m_timer.start(int(qMin<long>(timeoutMs, 0x7fffffffL)));
    return 0;
}

void Transfer::watchSocket(curl_socket_t s, int what)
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
    if ((what & CURL_POLL_IN) && !w.read) {
        w.read = new QSocketNotifier(qintptr(s), QSocketNotifier::Read, &m_owner);
        w.read->setEnabled(false);
        QSocketNotifier *n = w.read;
        QObject::connect(n, &QSocketNotifier::activated, &m_owner,
                         [this, s, n] { socketReady(s, CURL_CSELECT_IN, n); });
    }
    if ((what & CURL_POLL_OUT) && !w.write) {
        w.write = new QSocketNotifier(qintptr(s), QSocketNotifier::Write, &m_owner);
        w.write->setEnabled(false);
        QSocketNotifier *n = w.write;
        QObject::connect(n, &QSocketNotifier::activated, &m_owner,
                         [this, s, n] { socketReady(s, CURL_CSELECT_OUT, n); });
    }
    applyWanted(w);
}

void Transfer::applyWanted(const Watch &w)
{
    if (w.read)
        w.read->setEnabled(w.wanted & CURL_POLL_IN);
    if (w.write)
        w.write->setEnabled(w.wanted & CURL_POLL_OUT);
}

void Transfer::socketReady(curl_socket_t s, int event, QSocketNotifier *notifier)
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

void Transfer::timerFired()
{
    if (m_inCurl > 0) {
        m_pendingTimeout = true;
        return;
    }
    drive(CURL_SOCKET_TIMEOUT, 0);
}

void Transfer::drive(curl_socket_t s, int events)
{
    int running = 0;
    ++m_inCurl;
    curl_multi_socket_action(m_multi, s, events, &running);
    --m_inCurl;
    collectDone();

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
            ++m_inCurl;
            curl_multi_socket_action(m_multi, fd, ev, &running);
            --m_inCurl;
            collectDone();
        }
        if (timeout && !m_done) {
            ++m_inCurl;
            curl_multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
            --m_inCurl;
            collectDone();
        }
    }
}

void Transfer::collectDone()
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

std::size_t Transfer::onHeader(char *data, std::size_t size, std::size_t count, void *self)
{
    auto *t = static_cast<Transfer *>(self);
    const std::size_t bytes = size * count;
    try {
        t->header(data, bytes);
    } catch (...) {
        t->m_userError = std::current_exception();
        return 0;
    }
    return bytes;
}

void Transfer::header(const char *data, std::size_t size)
{
    if (m_finalHeadersDone)
        return; // trailers of a chunked body
    const QByteArray line = chopLineEnd(data, size);
    if (line.isEmpty()) {
        // End of one response's headers. An interim 1xx is followed by the
        // real one; anything else is the answer.
        long code = 0;
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &code);
        m_expectStatus = true;
        if (code >= 100 && code < 200)
            return;
        m_finalHeadersDone = true;
        m_finalCode = code;
        m_accepted = code >= 200 && code < 300;
        if (!m_accepted || code == 204)
            return;
        curl_off_t length = -1;
        curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length == 0)
            return; // nothing will come: no progress to show
        m_began = true;
        if (m_cb.begin)
            m_cb.begin(length < 0 ? 0 : qint64(length));
        return;
    }
    if (m_expectStatus && line.startsWith("HTTP/")) {
        m_statusLine = line;
        m_expectStatus = false;
    }
}

std::size_t Transfer::onBody(char *data, std::size_t size, std::size_t count, void *self)
{
    auto *t = static_cast<Transfer *>(self);
    const std::size_t bytes = size * count;
    try {
        if (!t->body(data, bytes))
            return 0; // anything but the full count makes curl stop with a write error
    } catch (...) {
        t->m_userError = std::current_exception();
        return 0;
    }
    return bytes;
}

bool Transfer::body(const char *data, std::size_t size)
{
    if (!m_accepted)
        return true; // a refused answer's body is read and dropped
    if (m_cb.sink && !m_cb.sink(data, size))
        return false;
    m_received += qint64(size);
    if (m_began && m_cb.work)
        m_cb.work(m_received);
    return true;
}

QString Transfer::failureText() const
{
    if (m_result == CURLE_OPERATION_TIMEDOUT)
        return QStringLiteral("Connect timed out."); // no other time limit is set
    if (m_result == CURLE_COULDNT_CONNECT) {
        long osError = 0;
        curl_easy_getinfo(m_easy, CURLINFO_OS_ERRNO, &osError);
        if (osError == ETIMEDOUT)
            return QStringLiteral("Connect timed out."); // the system gave up first
    }
    if (m_errorBuffer[0] != '\0')
        return QString::fromLocal8Bit(m_errorBuffer); // may carry the system's own words
    return QString::fromLocal8Bit(curl_easy_strerror(m_result));
}

void Transfer::finish()
{
    if (m_began && !m_ended) {
        m_ended = true;
        if (m_cb.end)
            m_cb.end();
    }
    if (m_userError)
        std::rethrow_exception(m_userError);
    // A refused answer is reported by its status even when its body broke off.
    if (m_finalHeadersDone && !m_accepted)
        throw OrvaneError(decodeStatusLine(m_statusLine));
    if (m_result != CURLE_OK)
        throw OrvaneError(failureText());
}

} // namespace

struct HttpClient::Impl
{
    CURLSH *share = nullptr;
    int connectTimeoutMs = 120000;
};

HttpClient::HttpClient() : d(std::make_unique<Impl>())
{
    initCurlOnce();
    d->share = curl_share_init();
    if (!d->share)
        throw OrvaneError(QStringLiteral("Out of memory."));
    // Every request of this client reads and feeds the same cookie jar, which
    // lives only in memory.
    curl_share_setopt(d->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

HttpClient::~HttpClient()
{
    curl_share_cleanup(d->share);
}

void HttpClient::get(const QString &url, const HttpCallbacks &callbacks)
{
    Transfer transfer(d->share, callbacks, d->connectTimeoutMs);
    transfer.run(url);
}

void HttpClient::setConnectTimeoutMs(int ms)
{
    d->connectTimeoutMs = ms;
}

} // namespace platform
