#pragma once

#include "helperclient/RecoveryHelperServiceState.h"
#include "helperprotocol/HelperTransport.h"
#include "recovery/FATDeletedRecoveryEngine.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

namespace sorvane {

// Registration, refresh, reachability and removal of the helper. The long
// operations block their thread for seconds; the status queries do not wait.
namespace RecoveryHelperLifecycle {

bool isCurrentHelperBundled();
RecoveryHelperServiceState currentServiceState();
// How many older generations still have at least one of their two files.
int installedLegacyCount();
bool hasInstalledHelper();
// Removes every helper generation; throws a FATDeletedRecoveryEngine::RecoveryError
// or a PlatformError.
void removeAllInstalledHelpers();

} // namespace RecoveryHelperLifecycle

// The helper client's registration state and requests.
namespace PrivilegedDiskReader {

inline const QString registeredBuildDefaultsKey = QStringLiteral("RecoveryHelperSMAppServiceBuild");

// "CFBundleVersion" of the application's Info.plist, else "development".
QString currentBuild();
std::optional<QString> storedBuild();

void installIfNeeded();
void registerCurrentService();
void unregisterCurrentServiceIfNeeded();
// What the helper says to a metadata request: it answered, it refused this
// user, it refused this copy of the application, polkit wants a password it
// cannot ask for, polkit could not be asked, or nothing useful came back.
enum class HelperProbe { answered, refused, refusedProgram, needsPassword, polkitUnavailable, silent };
// The error for the Reader's refusal of this user, or of this program (it
// names where the running copy is).
FATDeletedRecoveryEngine::RecoveryError readerRefusal(bool program);
HelperProbe probeHelper(const QString& serviceName);
bool installedHelperIsReachable(const QString& serviceName);
void performRemoveRequest(const QString& serviceName, bool includeCurrent);
void removeRecoveryHelpers(bool includeCurrent);
void removeUsingLegacyV4IfReachable();
// The approval error, returned rather than thrown.
std::exception_ptr approvalRequiredError();

// A loop device's backing file opened by one reader and kept across its reads:
// the helper checks a file it is named again only when it is another open file,
// so a scan's reads cost what a read costs. It is let go with the reader.
class BackingFile {
public:
    // The backing file of `deviceIdentifier` opened as this user: the one kept
    // while the loop still names that very file, else opened anew. Null when the
    // device is no loop device or its file cannot be opened.
    std::shared_ptr<const HelperTransport::Descriptor> forDevice(const QString& deviceIdentifier);

private:
    std::mutex m_lock;
    std::shared_ptr<const HelperTransport::Descriptor> m_file;
    QString m_device;
};

// Exactly `length` bytes of the device, read by the helper; throws the helper's
// and the connection's errors unchanged. With `kept`, a loop device's backing
// file is taken from it rather than opened for this read alone.
QByteArray read(const QString& deviceIdentifier, qint64 offset, qint64 length, BackingFile* kept = nullptr);

// Whether the current helper answered in this process (tests).
bool helperInstalled();

} // namespace PrivilegedDiskReader
} // namespace sorvane
