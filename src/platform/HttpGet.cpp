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

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// What HTTP/1.1 allows in a request target besides letters and digits; "%" is
// passed on as written, whether or not it starts a valid escape.
bool goesOnTheWire(uchar c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::strchr("-._~!$&'()*+,;=:@/?%", c) != nullptr && c != '\0';
}

QByteArray wireEncoded(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char ch : text.toUtf8()) {
        const auto c = uchar(ch);
        if (goesOnTheWire(c)) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The address as curl is to fetch it: the path and query exactly as written
// (curl would re-encode or squash them otherwise), without the fragment, and
// without any user name or password, which must never go out.
QByteArray requestUrl(const QString &url)
{
    const qsizetype sep = url.indexOf(QLatin1String("://"));
    const QString scheme = url.left(qMax<qsizetype>(sep, 0));
    const bool plainScheme = !scheme.isEmpty() && std::all_of(scheme.begin(), scheme.end(), [](QChar c) {
        return c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.';
    });
    if (!plainScheme) {
        // No authority to take apart: let QUrl read it, and curl complain
        // about what it cannot use.
        QUrl parsed(url, QUrl::TolerantMode);
        if (!parsed.isValid())
            return url.toUtf8();
        parsed.setUserInfo({});
        return parsed.toEncoded();
    }
    qsizetype authorityEnd = url.size();
    for (const QChar c : {u'/', u'?', u'#'}) {
        const qsizetype at = url.indexOf(c, sep + 3);
        if (at >= 0)
            authorityEnd = qMin(authorityEnd, at);
    }
    QString authority = url.mid(sep + 3, authorityEnd - sep - 3);
    authority.remove(0, authority.lastIndexOf(u'@') + 1);
    QString target = url.mid(authorityEnd);
    target.truncate(target.indexOf(u'#') < 0 ? target.size() : target.indexOf(u'#'));
    if (!target.startsWith(u'/'))
        target.prepend(u'/');
    return scheme.toUtf8() + "://" + authority.toUtf8() + wireEncoded(target);
}

// "HTTP/" digit "." digit, a blank and three digits, then the end or a blank
// and the reason. curl would take some other first lines as "HTTP/1.0 200".
bool isStatusLine(const QByteArray &line, int *code)
{
    auto at = [&](qsizetype i) { return i < line.size() ? line[i] : '\0'; };
    auto digit = [&](qsizetype i) { return at(i) >= '0' && at(i) <= '9'; };
    if (!line.startsWith("HTTP/") || !digit(5) || at(6) != '.' || !digit(7) || at(8) != ' ')
        return false;
    if (!digit(9) || !digit(10) || !digit(11) || (line.size() > 12 && at(12) != ' '))
        return false;
    *code = line.mid(9, 3).toInt();
    return true;
}

// A bounded, printable piece of a line the server sent, for an error text.
QString excerpt(const QByteArray &line)
{
    constexpr qsizetype shown = 60;
    QByteArray piece = line.left(shown);
    for (char &c : piece) {
        if (uchar(c) < 0x20 || uchar(c) == 0x7f)
            c = '?';
    }
    QString text = decodeStatusLine(piece);
    if (line.size() > shown)
        text += QStringLiteral("...");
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
    static QString cutOffText();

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
    int m_statusCode = 0;       // its code
    bool m_expectStatus = true; // the next header line starts a response
    qsizetype m_headerBytes = 0;
    bool m_finalHeadersDone = false;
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

    const QByteArray urlBytes = requestUrl(url);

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
    set(CURLOPT_PATH_AS_IS, 1L); // "/a/../b" goes out as written
    set(CURLOPT_HTTPAUTH, long(CURLAUTH_NONE));
    set(CURLOPT_PROXYAUTH, long(CURLAUTH_NONE));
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
    // curl itself bounds one line (100 KiB) and all of them (300 KiB).
    m_headerBytes += qsizetype(size);
    if (m_finalHeadersDone)
        return; // trailers of a chunked body
    const QByteArray line = chopLineEnd(data, size);
    if (m_expectStatus) {
        if (!isStatusLine(line, &m_statusCode))
            throw OrvaneError(QStringLiteral("The server's answer does not begin with an HTTP status line: \"%1\"")
                                  .arg(excerpt(line)));
        m_statusLine = line;
        m_expectStatus = false;
        return;
    }
    if (!line.isEmpty())
        return;

    // End of one response's headers.
    m_expectStatus = true;
    if (m_statusCode == 101)
        throw OrvaneError(decodeStatusLine(m_statusLine)); // no switch was asked for: what follows is not ours
    if (m_statusCode >= 100 && m_statusCode < 200)
        return; // interim: curl reads the next answer
    m_finalHeadersDone = true;
    m_accepted = m_statusCode >= 200 && m_statusCode < 300;
    if (m_statusCode == 204 || m_statusCode == 304)
        return; // no body by definition
    // A refused answer's body is reported like any other while it is dropped.
    curl_off_t length = -1;
    curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length == 0)
        return; // nothing will come: no progress to show
    m_began = true;
    if (m_cb.begin)
        m_cb.begin(length < 0 ? 0 : qint64(length));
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
    if (!m_finalHeadersDone)
        throw OrvaneError(cutOffText()); // not expected from curl; never let such bytes be a body
    if (m_accepted && m_cb.sink && !m_cb.sink(data, size))
        return false; // a refused answer's body is read and dropped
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
    if (m_result == CURLE_OUT_OF_MEMORY && !m_finalHeadersDone && m_errorBuffer[0] == '\0') {
        // curl's word for a line over its limit, which it never reports itself.
        return m_expectStatus ? QStringLiteral("The server sent a status line longer than 100 KiB.")
                              : QStringLiteral("The server sent a header line longer than 100 KiB.");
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
    // A refused answer is reported by its status even when its headers or its
    // body broke off; so is an interim one that no final answer followed.
    const bool refused = !m_statusLine.isEmpty() && m_statusCode != 100 && (m_statusCode < 200 || m_statusCode > 299);
    if (refused)
        throw OrvaneError(decodeStatusLine(m_statusLine));
    // curl calls an answer that ends inside its headers a success, or names
    // a missing body or a missing answer instead.
    const bool cutOff = m_result == CURLE_OK || m_result == CURLE_PARTIAL_FILE
                        || (m_result == CURLE_GOT_NOTHING && m_headerBytes > 0);
    if (!m_finalHeadersDone && cutOff)
        throw OrvaneError(cutOffText());
    if (m_result != CURLE_OK)
        throw OrvaneError(failureText());
}

QString Transfer::cutOffText()
{
    return QStringLiteral("The server closed the connection before the end of the answer's headers.");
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
