// The network module's boundary: the one entry the HTTP client loads from it.
#pragma once

#include "platform/net/HttpClient.h"

namespace platform {

// What the network module gives HttpClient: the client that does the work,
// loaded with the module at the first download.
class HttpBackend
{
public:
    virtual ~HttpBackend() = default;
    virtual void get(const QString &url, const HttpCallbacks &callbacks, int connectTimeoutMs) = 0;
};

// The module's one entry: a new client, owned by the caller; throws OrvaneError.
using CreateHttpBackend = HttpBackend *(*)();
inline constexpr char kCreateHttpBackend[] = "orvane_net_create_client";

} // namespace platform
