/*
 * Finds installer files in the Downloads folder and decides which of them belong to an
 * application. scan collects the candidates once and then tests each application against them with
 * installerMatches. Names are compared as normalised tokens by substring, so tokens under four
 * characters are ignored.
 */
#include "scanner/AppScanner.h"
#include "scanner/FileFacts.h"

#include "platform/Locations.h"

#include <QFileInfo>

namespace sorvane::AppScanner {

namespace {

constexpr qsizetype minimumTokenCharacters = 4;

bool longEnough(const QString& token)
{
    return detail::characterCount(token) >= minimumTokenCharacters;
}

} // namespace

QList<InstallerCandidate> installerCandidates()
{
    static const QSet<QString> extensions = {QStringLiteral("dmg"), QStringLiteral("pkg"), QStringLiteral("zip")};
    QList<InstallerCandidate> installers;
    const QString downloads = platform::Locations::inHome(QStringLiteral("Downloads"));
    const auto names = detail::listDirectory(downloads);
    if (!names)
        return installers;
    for (const QString& name : *names) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // "Setup.DMG" is accepted through the lower-casing, and a name without a dot is skipped.
        if (dot < 0 || !extensions.contains(name.mid(dot + 1).toLower()))
            continue;
        const QString path = downloads + QLatin1Char('/') + name;
        installers.append({name.left(dot), path, fileSize(path)});
    }
    return installers;
}

bool installerMatches(const InstallerCandidate& installer, const QString& appName, const QString& bundleID)
{
    const QString installerToken = normalizedToken(installer.name);
    if (installerToken.isEmpty())
        return false;
    // "PhotoLab-2.1" becomes "photolab21" and contains "photolab". An application called "Arc"
    // yields three characters and is not tried, since "arc" would also match "archive".
    const QString appToken = normalizedToken(appName);
    if (longEnough(appToken) && installerToken.contains(appToken))
        return true;
    if (bundleID == unknownBundleID)
        return false;

    // "com.example.photolab" gives "comexamplephotolab", "com", "example" and "photolab". "com" is
    // too short to count, but "example" alone is enough for a match.
    QStringList identifierTokens {normalizedToken(bundleID)};
    for (const QString& part : bundleID.split(QLatin1Char('.'), Qt::SkipEmptyParts))
        identifierTokens.append(normalizedToken(part));
    for (const QString& token : identifierTokens) {
        if (longEnough(token) && installerToken.contains(token))
            return true;
    }
    return false;
}

} // namespace sorvane::AppScanner
