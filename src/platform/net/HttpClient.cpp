// The HTTP GET, through the network module loaded at the first download.
#include "platform/net/HttpClient.h"

#include "platform/Modules.h"
#include "platform/net/HttpBackend.h"

namespace platform {

HttpClient::HttpClient() = default;

HttpClient::~HttpClient() = default;

void HttpClient::get(const QString &url, const HttpCallbacks &callbacks)
{
    if (!m_backend) {
        const auto create = reinterpret_cast<CreateHttpBackend>(modules::entry(
            QStringLiteral("net"), kCreateHttpBackend, QStringLiteral("Não foi possível carregar o módulo de rede")));
        m_backend.reset(create());
    }
    m_backend->get(url, callbacks, m_connectTimeoutMs);
}

void HttpClient::setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }

} // namespace platform
