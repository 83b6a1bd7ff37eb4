#pragma once

#include <QString>

namespace sorvane {

// The outbound hosts the network check probes, kept in this one place: bare host
// names, each reached over HTTPS on port 443.
namespace NetworkHosts {

// The product web site: the connection check and the web profile probe it.
QString productWebSite();
QString chatGPTWebsite();
// The backend API that the Codex service uses.
QString codexService();

} // namespace NetworkHosts

} // namespace sorvane
