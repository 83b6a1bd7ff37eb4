#include "HelperDaemon.h"
#include "HelperInstaller.h"
#include "helperprotocol/HelperLocations.h"

#include <QByteArray>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// The daemon's own bundle property list, carried inside the executable.
[[gnu::used, gnu::section(".sorvane_info_plist")]] static const char infoPlist[] =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>CFBundleDevelopmentRegion</key><string>en</string>
	<key>CFBundleExecutable</key><string>app.sorvane.KeldrithV5</string>
	<key>CFBundleIdentifier</key><string>app.sorvane.KeldrithV5</string>
	<key>CFBundleInfoDictionaryVersion</key><string>6.0</string>
	<key>CFBundleName</key><string>SorvaneKeldrithV5</string>
	<key>CFBundlePackageType</key><string>XPC!</string>
	<key>CFBundleShortVersionString</key><string>0.5.0</string>
	<key>CFBundleVersion</key><string>8</string>
</dict>
</plist>
)";

int main(int argc, char** argv)
{
    using namespace sorvane::helperd;
    // Whatever started it, nothing the daemon or its installer creates is
    // writable by others.
    ::umask(022);
    if (argc == 2 && std::strcmp(argv[1], "install") == 0)
        return HelperInstaller::install();
    if (argc == 2 && std::strcmp(argv[1], "uninstall") == 0)
        return HelperInstaller::uninstall();
    HelperDaemon::Options options;
    // Tests only: the path for kernels on which sockets cannot refuse descriptors.
    options.refusePassedDescriptors = qgetenv("SORVANE_HELPER_PASSED_DESCRIPTORS") != "accept";
    if (argc == 3 && std::strcmp(argv[1], "--serve-uids") == 0)
        options.servedUids = HelperDaemon::parseUidList(QString::fromLocal8Bit(argv[2]));
    if ((argc != 1 && !options.servedUids) || argc > 3) {
        std::fprintf(stderr, "usage: %s [install | uninstall | --serve-uids <uid>[,<uid>...]]\n", argv[0]);
        return 64;
    }
    int listener = HelperDaemon::activatedSocket();
    if (listener >= 0 && options.servedUids) {
        // The service always asks polkit; only a daemon root starts by hand
        // may be told whom it serves.
        std::fprintf(stderr, "--serve-uids is only for a Recovery Reader that root starts by hand.\n");
        return 64;
    }
    if (listener < 0) {
        // Started by hand: only root may serve the socket.
        if (::geteuid() != 0 || ::getuid() != 0) {
            std::fprintf(stderr, "The Recovery Reader must run as root.\n");
            return 1;
        }
        QString error;
        listener = HelperDaemon::bindSocket(sorvane::HelperLocations::socketPath(), &error);
        if (listener < 0) {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            return 1;
        }
    }
    HelperDaemon::serve(listener, options);
}
