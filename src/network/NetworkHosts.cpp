#include "network/NetworkHosts.h"

namespace sorvane::NetworkHosts {

QString productWebSite()
{
    return QStringLiteral("sorvane.app");
}

QString chatGPTWebsite()
{
    return QStringLiteral("chatgpt.com");
}

QString codexService()
{
    return QStringLiteral("api.openai.com");
}

} // namespace sorvane::NetworkHosts
