// The two product self-checks as a user starts them: the application itself,
// with its home, data, temporary and system folders in a fresh folder.
#include "support/IsolatedEnvironment.h"
#include "QARunFixtures.h"

#include <QProcess>
#include <gtest/gtest.h>

using sorvane::test::entriesOf;
using sorvane::test::entriesStartingWith;

namespace {

// The macro has to expand to a string literal, because the compiler joins it with the rest of the
// path.
const QString application = QStringLiteral(SORVANE_TEST_BUNDLE_DIR "/Contents/MacOS/Sorvane");

struct ProcessRun {
    // Stays -1 when the process did not start, ran too long or crashed, so such a run cannot be
    // mistaken for exit code 0.
    int status = -1;
    QStringList out;
    QByteArray err;
};

// Starts the application with the isolated folders and afterwards looks for anything it left in
// them. The folders belong to the test, so several runs within one test share them.
class AcceptanceProcess : public sorvane::test::IsolatedTest {
protected:
    ProcessRun run(const QStringList& arguments)
    {
        // The inherited environment is the base, so that search paths and the like still reach the
        // child. The inserts below replace the folder variables that would otherwise point to the
        // user's real files.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), env().home());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), env().dataHome());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), env().configHome());
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), env().home() + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), env().runtimeDir());
        environment.insert(QStringLiteral("TMPDIR"), env().tempDir());
        environment.insert(QStringLiteral("SORVANE_SYSTEM_ROOT"), env().systemRoot());
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(env().root());
        process.start(application, arguments);
        ProcessRun result;
        // False means that four minutes passed or that the process never started. The kill is
        // followed by a second wait, so that the QProcess is not destroyed while its child still
        // runs. The result then goes back with status -1 and no output.
        if (!process.waitForFinished(240000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        // The exit code means something only after a normal exit, so a crash is mapped to -1.
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // The line feed that ends the last line would otherwise add an empty string and break the
        // comparison with the expected list. Blank lines in the output therefore go unnoticed.
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        result.err = process.readAllStandardError();
        return result;
    }

    // Everything a run could leave: its own and fixture folders in the temporary folder and
    // the Applications folder, and items in the Trash.
    QStringList leftovers()
    {
        QStringList left;
        // Looks one level down as well, because fixtures may lie inside a private folder that a
        // run made in the temporary folder.
        for (const QString& folder : entriesOf(env().tempDir()))
            left << entriesStartingWith(env().tempDir() + QLatin1Char('/') + folder, QStringLiteral("Sorvane-"));
        left << entriesStartingWith(env().tempDir(), QStringLiteral("Sorvane-"));
        // The private temporary folder goes with the process that made it.
        left << entriesStartingWith(env().tempDir(), QStringLiteral("sorvane-"));
        // From here on whole folders are listed, with no prefix, so any item counts. Only contents
        // are reported: an Applications folder that is itself new but empty is no leftover.
        left << entriesOf(env().home() + QStringLiteral("/Applications"));
        left << entriesOf(env().dataHome() + QStringLiteral("/Trash/files"));
        // The Trash keeps a separate information file for a trashed item, so a record that
        // outlived its item is found here.
        left << entriesOf(env().dataHome() + QStringLiteral("/Trash/info"));
        return left;
    }
};

// Compared as a complete list, so an extra, missing, reordered or reworded line fails the run.
const QStringList safetyLines = {
    QStringLiteral("PASS package siblings and hidden files included; symbolic links not followed"),
    QStringLiteral("PASS real scanner preserves personal settings, saved state, scripts and support data by default"),
    QStringLiteral("PASS approval is scoped to eligible shared app bundles and links"),
    QStringLiteral("PASS system cancellation is recognized without retrying authorization"),
};
const QStringList roundtripLines = {
    QStringLiteral("PASS cancellation at either stage never commits any removal"),
    QStringLiteral("PASS real scanner, Trash executor and byte-exact restore on a new disposable fixture; "
                   "user files and Trash contents preserved"),
};

} // namespace

TEST_F(AcceptanceProcess, EachSwitchPrintsItsPassLinesExitsZeroAndLeavesNothingBehind)
{
    const struct {
        const char* name;
        QStringList arguments;
        QStringList lines;
    } cases[] = {
        {"product safety", {QStringLiteral("--product-ui-safety-qa")}, safetyLines},
        {"round trip", {QStringLiteral("--product-cleanup-roundtrip-qa")}, roundtripLines},
        // The round trip is consulted first, wherever its switch stands.
        {"both switches", {QStringLiteral("--product-ui-safety-qa"), QStringLiteral("--product-cleanup-roundtrip-qa")}, roundtripLines},
        {"safety before a later switch", {QStringLiteral("--recovery-qa"), QStringLiteral("--product-ui-safety-qa")}, safetyLines},
    };
    // All runs share one set of folders, so an item left by an early case also fails the cases
    // after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessRun result = run(c.arguments);
        EXPECT_EQ(result.status, 0) << result.err.toStdString();
        EXPECT_EQ(result.out, c.lines);
        // Even a harmless warning on the error stream fails the case, since a passing self-check
        // is expected to write only its lines to standard output.
        EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
    }
}
