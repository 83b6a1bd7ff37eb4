#pragma once

#include "scanner/AppScanner.h"

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

// The scanner's two product self-checks of the command line. They print their
// PASS and FAIL lines to standard output and return the process status:
// 0 when every check passed, 1 otherwise.
namespace sorvane::AppScanner {

// "--product-ui-safety-qa": package measurement, default selection of personal
// data, the administrator-approval scope and the recognition of cancellations,
// on fixtures in a fresh temporary folder that is always removed. Synchronous.
int runProductSafetyQA();

// "--product-cleanup-roundtrip-qa": a declined confirmation and a cancelled
// authorisation never commit, and a disposable application in the user's own
// Applications folder goes to the real Trash and comes back byte for byte.
// Runs on the main thread inside its event loop (a task of that loop); its
// waits keep the loop serving.
int runProductRoundtripQA();

namespace detail {

// The pieces of code the self-checks exercise, replaceable so a test can break one
// property at a time and watch the check catch it.
struct ProductSafetyQAHooks {
    std::function<void(const QString& line)> printLine;
    // The system's temporary folder of the current user; empty with the reason in
    // *error when there is none.
    std::function<QString(QString* error)> temporaryFolder;
    std::function<DiskMeasurement(const QString& path)> measure;
    std::function<RelatedUsage(const QString& bundleID, const QString& appName, const std::optional<QString>& home)>
        relatedUsage;
    std::function<bool(const CleanupCandidate&)> mayRequestAdminForRemoval;
    std::function<bool(const std::exception&)> isUserCancellation;

    static ProductSafetyQAHooks system();
};

struct ProductRoundtripQAHooks {
    using Authorize = std::function<void()>;
    using Confirm = std::function<bool()>;
    using Commit = std::function<void()>;

    std::function<void(const QString& line)> printLine;
    // Called away from the main thread; the steps hop back to it themselves.
    std::function<void(const Authorize&, const Confirm&, const Commit&)> withConfirmedAdminAction;
    // Called away from the main thread: the item's location in the Trash.
    std::function<std::optional<QString>(const QString& path)> moveToTrash;
    // Puts the item at the Trash location back at the path it came from.
    std::function<void(const QString& trashLocation, const QString& path)> moveBack;

    static ProductRoundtripQAHooks system();
};

int runProductSafetyQA(const ProductSafetyQAHooks& hooks);
int runProductRoundtripQA(const ProductRoundtripQAHooks& hooks);

// A line on standard output, flushed at once.
void printQALine(const QString& line);
// The error's user-facing text.
QString localizedDescription(const std::exception& error);

// File operations of the self-checks; failures are thrown as PlatformError.
namespace QAFiles {
void createDirectories(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);
void createSymbolicLink(const QString& path, const QString& target);
void createHardLink(const QString& path, const QString& existing);
// Whether an entry exists at the path itself (a dangling link counts).
bool itemExists(const QString& path);
// Removes the entry and everything in it; links are removed, never followed.
void removeItem(const QString& path);
} // namespace QAFiles

} // namespace detail
} // namespace sorvane::AppScanner
