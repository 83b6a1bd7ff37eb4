#pragma once

#include <QString>

namespace sorvane {

// The outbound hosts the network check probes: bare host names, each reached over
// HTTPS on port 443. They are settings of the build, not fixed in the code.
namespace NetworkHosts {

// The host of the product web site's address: the connection check and the web
// profile probe it.
QString productWebSite();
QString chatGPTWebsite();
// The backend API that the Codex service uses.
QString codexService();

} // namespace NetworkHosts

} // namespace sorvane
