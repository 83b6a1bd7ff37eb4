#pragma once

#include "support/IsolatedEnvironment.h"

#include "core/AppInfo.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace sorvane::test {

enum class PlistFormat { xml, binary };

// Property list bytes of a value tree (maps, lists, strings, booleans, integers,
// reals), written by the shared property-list writer.
QByteArray plistBytes(const QVariant& value, PlistFormat format = PlistFormat::xml);
QString writePlist(const QString& path, const QVariant& value, PlistFormat format = PlistFormat::xml);

// A file whose contents occupy real blocks (not sparse).
QString writeFileOfSize(const QString& path, qint64 bytes);
void makeSymlink(const QString& target, const QString& linkPath);
void makeHardLink(const QString& existing, const QString& linkPath);
// Sets the modification time of an entry without following a link.
void setModificationTime(const QString& path, const QDateTime& when);

struct FixtureApp {
    QString bundleName;                 // "Foo" gives Foo.app
    QVariantMap info;                   // Contents/Info.plist; empty map writes none
    bool realExecutable = false;        // copy /bin/sleep to Contents/MacOS/<CFBundleExecutable>
    PlistFormat format = PlistFormat::xml;
};

// Builds <folder>/<bundleName>.app and returns its path.
QString makeApp(const QString& folder, const FixtureApp& app);
// An Info dictionary with an identifier, a name and an executable.
QVariantMap appInfo(const QString& bundleID, const QString& name, const QString& executable = {});

// "/Applications" -> "<system root>/Applications", created.
QString systemFolder(const QString& systemPath);
// "Library/Caches" -> "<home>/Library/Caches", created.
QString homeFolder(const QString& relative);

// An application record as an inventory would hold it, with what the scans read.
AppInfo appRecord(const QString& path, const QString& bundleID, const QString& name);

// Every scanner test: an isolated environment, and a process table that reads as
// unavailable unless the test supplies one (launch items then report "unknown").
class ScannerTest : public IsolatedTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void setProcessExecutables(const std::optional<QStringList>& paths);
};

} // namespace sorvane::test
