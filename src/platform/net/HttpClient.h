// The HTTP GET of a URL into a file, with begin, progress and end callbacks.
#pragma once

#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <functional>
#include <memory>

namespace platform {

struct HttpCallbacks
{
    std::function<void(qint64 total)> begin; // once, when the body starts; 0 when its length is unknown
    std::function<void(qint64 count)> work;  // bytes of body received so far
    std::function<void()> end;               // once, when the body is complete or its reading failed
    std::function<bool(const char *data, std::size_t size)> sink; // body bytes; false aborts
};

class HttpBackend;

// A plain HTTP/1.1 client. get() blocks its caller but keeps the Qt event loop
// running while it waits, so windows repaint, timers fire and other commands
// run nested inside it. Cookies live in the client for its lifetime.
//
// The network stack is a module loaded at the first get(): creating a client
// costs nothing, and a missing module fails that get() with
// "Não foi possível carregar o módulo de rede: " and the loader's reason.
class HttpClient
{
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Throws OrvaneError with the failure's text; a status other than 2xx
    // fails with the status line as received, and so does an interim status
    // other than 100 that no final answer follows. The body of a refused
    // answer is reported to begin, work and end but never reaches the sink.
    // The url's path and query go out as written; user info never does.
    void get(const QString &url, const HttpCallbacks &callbacks);

    void setConnectTimeoutMs(int ms); // 120000 unless a test shortens it

private:
    std::unique_ptr<HttpBackend> m_backend;
    int m_connectTimeoutMs = 120000;
};

} // namespace platform
