// The network module: the HTTP GET with libcurl, checked where curl is lenient.
#include "platform/OrvaneError.h"
#include "platform/net/CurlEventBridge.h"
#include "platform/net/HttpBackend.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

namespace platform::net {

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
// One get(): its easy handle, the answer as it arrives, and what it ends in.
// The waiting itself is the event bridge's.
class Transfer
{
public:
    Transfer(CURLSH *share, const HttpCallbacks &callbacks, int connectTimeoutMs);
    ~Transfer();
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;

    void run(const QString &url);

private:
    static std::size_t onHeader(char *data, std::size_t size, std::size_t count, void *self);
    static std::size_t onBody(char *data, std::size_t size, std::size_t count, void *self);

    void setupEasy(const QString &url);
    void header(const char *data, std::size_t size);
    bool body(const char *data, std::size_t size);
    void finish();
    QString failureText() const;
    static QString cutOffText();

    const HttpCallbacks &m_cb;
    const int m_connectTimeoutMs;
    CURLSH *const m_share;
    CURL *m_easy = nullptr;
    curl_slist *m_headers = nullptr;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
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
{}

Transfer::~Transfer()
{
    if (m_easy)
        curl_easy_cleanup(m_easy);
    curl_slist_free_all(m_headers);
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
    CurlEventBridge bridge;
    m_result = bridge.run(m_easy);
    finish();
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
    const bool cutOff =
        m_result == CURLE_OK || m_result == CURLE_PARTIAL_FILE || (m_result == CURLE_GOT_NOTHING && m_headerBytes > 0);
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

// The client behind platform::HttpClient: one cookie jar, in memory, shared by
// every request it makes.
class CurlClient final : public HttpBackend
{
public:
    CurlClient()
    {
        initCurlOnce();
        m_share = curl_share_init();
        if (!m_share)
            throw OrvaneError(QStringLiteral("Out of memory."));
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
    ~CurlClient() override { curl_share_cleanup(m_share); }
    CurlClient(const CurlClient &) = delete;
    CurlClient &operator=(const CurlClient &) = delete;

    void get(const QString &url, const HttpCallbacks &callbacks, int connectTimeoutMs) override
    {
        Transfer transfer(m_share, callbacks, connectTimeoutMs);
        transfer.run(url);
    }

private:
    CURLSH *m_share = nullptr;
};

} // namespace platform::net

extern "C" Q_DECL_EXPORT platform::HttpBackend *orvane_net_create_client() { return new platform::net::CurlClient; }
