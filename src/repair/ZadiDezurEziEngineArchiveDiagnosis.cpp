/*
 * Judges whether a ZIP archive or Office package can be repaired or extracted, and gathers the
 * reasons as findings. diagnoseArchive looks for ZIP signatures in raw samples, takes the entry
 * list from the safety assessment, then has unzip test and list the archive. For Office documents
 * the required parts are checked twice, by name against the entry list and by content through
 * unzip. The results feed two separate flags, one for repair and one for extraction, and the
 * advice shown to the user. The helpers turn a SorvaneError into an empty result, so one failed
 * read or tool run does not end the diagnosis.
 */
#include "repair/ZadiDezurEziEngine.h"

#include "core/AppLanguage.h"
#include "core/ByteCountFormatter.h"
#include "core/SorvaneString.h"
#include "repair/PlainArchivePath.h"
#include "repair/StringIfEmpty.h"

#include <QSet>

namespace sorvane::ZadiDezurEziEngine {

namespace {

// The tail sample is far larger because a ZIP keeps its directory and end record at the end. An
// end record is 22 bytes plus a comment of at most 65,535, so the tail sample covers both with
// plenty left for directory records.
constexpr qint64 headSampleBytes = 4096;
constexpr qint64 tailSampleBytes = 2'000'000;

// These are the four-byte signatures that open each kind of ZIP record. Finding one shows only
// that such bytes occur in the sample, not that the record behind them is intact.
const QByteArray localHeader = QByteArrayLiteral("PK\x03\x04");
const QByteArray centralDirectory = QByteArrayLiteral("PK\x01\x02");
const QByteArray endOfCentralDirectory = QByteArrayLiteral("PK\x05\x06");

QByteArray sample(const QString& url, bool head)
{
    try {
        return head ? readPrefix(url, headSampleBytes) : readSuffix(url, tailSampleBytes);
    } catch (const SorvaneError&) {
        // An unreadable file gives an empty sample. It contains no signature, so the caller
        // reports the records as not found and carries on.
        return {};
    }
}

// An unzip run on the archive; nothing when it could not be run at all.
std::optional<CommandOutput> runUnzip(const QString& unzip, const QString& url, const QStringList& before,
                                      const QStringList& after = {})
{
    const detail::PlainArchivePath archive(url);
    if (archive.path().isEmpty())
        return std::nullopt;
    try {
        // The archive path goes between the options and the member patterns, the order unzip
        // expects. A run that fails still returns its output, so callers must look at the status
        // themselves.
        return CommandRunner::run(unzip, before + QStringList{archive.path()} + after);
    } catch (const SorvaneError&) {
        return std::nullopt;
    }
}

// The last component of an entry name as a path string ("word/" gives "word").
QString lastComponent(const QString& entry)
{
    QString name = entry;
    // The size check keeps a lone "/" from being chopped to nothing. That name still yields an
    // empty component below, which archivePreviewItems replaces with the full entry name.
    while (name.size() > 1 && name.endsWith(QLatin1Char('/')))
        name.chop(1);
    return name.section(QLatin1Char('/'), -1);
}

} // namespace

// The first two parts belong to every Office package, and the main part depends on the extension.
// "DOCX" is lowered to "docx" and adds "word/document.xml"; an extension not listed here gets the
// two common parts alone.
QStringList requiredOfficeEntries(const QString& extension)
{
    QStringList parts = {QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels")};
    const QString ext = extension.toLower();
    if (ext == QLatin1String("pptx"))
        parts.append(QStringLiteral("ppt/presentation.xml"));
    else if (ext == QLatin1String("docx"))
        parts.append(QStringLiteral("word/document.xml"));
    else if (ext == QLatin1String("xlsx"))
        parts.append(QStringLiteral("xl/workbook.xml"));
    return parts;
}

// Returns nothing when all required parts pass unzip's test, otherwise a sentence for the user. A
// missing unzip counts as an issue too, so diagnoseArchive does not offer a repair for an Office
// file it could not check.
std::optional<QString> requiredOfficePartsIssue(const QString& url)
{
    const auto unzip = CommandRunner::firstExecutable(QStringLiteral("unzip"));
    if (!unzip)
        return QStringLiteral("Sorvane could not verify the required Office package parts because unzip is not installed.");
    // unzip takes member names as wildcard patterns; "[Content_Types].xml" must match itself only.
    QStringList patterns;
    for (const QString& part : requiredOfficeEntries(pathExtension(url)))
        patterns.append(detail::literalUnzipPattern(part));
    // One run over all the parts settles the usual case. Only when it fails, or could not be
    // started, is each part tested alone.
    const auto run = runUnzip(*unzip, url, {QStringLiteral("-tqq")}, patterns);
    if (run && run->status == 0)
        return std::nullopt;
    // Each required entry tested alone, so the refusal can name the one that fails its check.
    QStringList failing;
    for (const QString& pattern : patterns) {
        const auto part = runUnzip(*unzip, url, {QStringLiteral("-tqq")}, {pattern});
        // unzip exits with 11 when no member matches the pattern. Such a part is absent, not
        // damaged, so it is not listed as failing here. The patterns were built in the order of
        // the required entries, so a pattern's index also finds its plain name.
        if (part && part->status != 0 && part->status != 11)
            failing.append(requiredOfficeEntries(pathExtension(url)).at(patterns.indexOf(pattern)));
    }
    if (failing.size() == 1)
        return QStringLiteral("The required Office package part ") + failing.first()
               + QStringLiteral(" is damaged: it fails its own check.");
    if (!failing.isEmpty())
        return QStringLiteral("The required Office package parts ") + failing.join(QStringLiteral(", "))
               + QStringLiteral(" are damaged: they fail their own check.");
    // Reached when the joint test failed but no single part could be blamed, for example when a
    // part is absent or unzip could not be run.
    return QStringLiteral("One or more required Office package parts cannot be decompressed safely.");
}

// Works on names alone: an ok finding means the part is in the given list, while its content is
// judged by requiredOfficePartsIssue.
QList<RepairFinding> officeFindings(const QString& url, const QStringList& entries)
{
    const QSet<QString> listed(entries.begin(), entries.end());
    QList<RepairFinding> findings;
    for (const QString& part : requiredOfficeEntries(pathExtension(url))) {
        if (listed.contains(part))
            findings.append(RepairFinding(part, QStringLiteral("Required Office package part is readable."), RepairFindingLevel::ok));
        else
            findings.append(RepairFinding(part, QStringLiteral("Required Office package part is missing from the readable entry list."),
                                          RepairFindingLevel::warning));
    }
    return findings;
}

QList<RepairPreviewItem> archivePreviewItems(const QString& url, const QStringList& entries)
{
    // Without an extension the package is shown as "Archive".
    QList<RepairPreviewItem> items = {
        RepairPreviewItem(QStringLiteral("Package"), ifEmpty(pathExtension(url).toUpper(), QStringLiteral("Archive")),
                          QStringLiteral("archivebox"))};
    if (entries.isEmpty()) {
        items.append(RepairPreviewItem(QStringLiteral("Readable entries"), QStringLiteral("No entry list available yet."),
                                       QStringLiteral("list.bullet")));
        return items;
    }
    items.append(RepairPreviewItem(QStringLiteral("Readable entries"),
                                   countedText(entries.size(), QStringLiteral("%n entry detected."), QStringLiteral("%n entries detected.")),
                                   QStringLiteral("list.bullet")));
    // At most eight entries are previewed, so a huge archive does not flood the list.
    // "ppt/slides/slide1.xml" is titled by "slide1.xml", with the full entry name as its detail.
    for (const QString& entry : entries.mid(0, 8))
        items.append(RepairPreviewItem(sorvaneDisplayName(ifEmpty(lastComponent(entry), entry)), entry, QStringLiteral("doc")));
    return items;
}

FileRepairDiagnostic diagnoseArchive(const QString& url, FileRepairKind kind, qint64 sizeBytes)
{
    const QByteArray head = sample(url, true);
    const QByteArray tail = sample(url, false);
    // The first header normally opens the file, but the tail is searched as well, so an archive
    // whose start is overwritten can still show the headers of later entries.
    const bool hasLocalHeader = head.contains(localHeader) || tail.contains(localHeader);
    const bool hasCentralDirectory = tail.contains(centralDirectory);
    const bool hasEndRecord = tail.contains(endOfCentralDirectory);
    // Either kind of record is enough to go on: local headers can serve a salvage without the
    // directory. That is why a missing directory or end record is only a warning below, while
    // missing local headers are a failure.
    const bool structureFound = hasLocalHeader || hasCentralDirectory;
    const bool office = kind == FileRepairKind::officeDocument;

    QList<RepairFinding> findings = {
        hasLocalHeader ? RepairFinding(QStringLiteral("Local file headers"), QStringLiteral("At least one ZIP local header was found."), RepairFindingLevel::ok)
                       : RepairFinding(QStringLiteral("Local file headers"), QStringLiteral("No local ZIP header was found in the sampled data."), RepairFindingLevel::failed),
        hasCentralDirectory ? RepairFinding(QStringLiteral("Central directory"), QStringLiteral("The archive directory is present near the end of the file."), RepairFindingLevel::ok)
                            : RepairFinding(QStringLiteral("Central directory"), QStringLiteral("The archive directory was not found in the tail sample."), RepairFindingLevel::warning),
        hasEndRecord ? RepairFinding(QStringLiteral("End of central directory"), QStringLiteral("The ZIP end marker is present."), RepairFindingLevel::ok)
                     : RepairFinding(QStringLiteral("End of central directory"), QStringLiteral("The ZIP end marker is missing or outside the sampled tail."), RepairFindingLevel::warning),
    };

    const ArchiveSafetyAssessment assessment = archiveSafetyAssessment(url, logicalFileByteSize(url));
    QStringList missingParts;
    // An empty entry list proves nothing about single parts, so they are not reported as missing
    // in that case. Otherwise a cut directory would look like a package that lacks every required
    // part.
    if (office && !assessment.entries.isEmpty()) {
        const QSet<QString> listed(assessment.entries.begin(), assessment.entries.end());
        for (const QString& part : requiredOfficeEntries(pathExtension(url))) {
            if (!listed.contains(part))
                missingParts.append(part);
        }
    }
    // Only Office documents get the content check. For other kinds this stays empty and cannot
    // block the repair.
    const std::optional<QString> contentIssue = office ? requiredOfficePartsIssue(url) : std::nullopt;

    if (!assessment.entries.isEmpty()) {
        if (assessment.isSafe())
            findings.append(RepairFinding(QStringLiteral("Archive safety"),
                                          countedText(assessment.entries.size(), QStringLiteral("%n entry, "), QStringLiteral("%n entries, "))
                                              + ByteCountFormatter::sorvaneString(assessment.expandedBytes) + QStringLiteral(" expanded."),
                                          RepairFindingLevel::ok));
        else
            findings.append(RepairFinding(QStringLiteral("Archive safety"), assessment.issues.join(QLatin1Char(' ')), RepairFindingLevel::failed));
    }
    if (!missingParts.isEmpty())
        findings.append(RepairFinding(QStringLiteral("Required Office parts"),
                                      QStringLiteral("Cannot create a valid Office copy because these required parts are missing: ")
                                          + missingParts.join(QStringLiteral(", ")) + QLatin1Char('.'),
                                      RepairFindingLevel::failed));
    if (contentIssue)
        findings.append(RepairFinding(QStringLiteral("Required Office content"), *contentIssue, RepairFindingLevel::failed));

    if (const auto unzip = CommandRunner::firstExecutable(QStringLiteral("unzip"))) {
        // When unzip could not be run there is no test result, so no finding is added instead of a
        // false report of problems. A test with errors is only a warning and does not enter the
        // repair decision below.
        if (const auto test = runUnzip(*unzip, url, {QStringLiteral("-tqq")})) {
            findings.append(test->status == 0
                                ? RepairFinding(QStringLiteral("Archive test"), QStringLiteral("The archive can be read without errors."), RepairFindingLevel::ok)
                                : RepairFinding(QStringLiteral("Archive test"),
                                                QStringLiteral("Reading the archive reported problems."),
                                                RepairFindingLevel::warning));
        }
        // "-Z1" makes unzip print bare entry names, one to a line, which is why splitting at line
        // breaks gives the count.
        const auto listing = runUnzip(*unzip, url, {QStringLiteral("-Z1")});
        if (listing && !listing->stdout.trimmed().isEmpty()) {
            const QStringList pieces = listing->stdout.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            findings.append(RepairFinding(QStringLiteral("Readable entries"),
                                          countedText(pieces.size(), QStringLiteral("%n entry listed."), QStringLiteral("%n entries listed.")),
                                          RepairFindingLevel::ok));
            // These findings rest on unzip's own listing, while missingParts above rests on the
            // assessment's entries. Only missingParts affects the repair decision.
            if (office)
                findings.append(officeFindings(url, pieces));
        }
    }

    // All four conditions must hold. A DOCX with sound structure but a damaged "word/document.xml"
    // has a contentIssue, so it is refused for repair.
    const bool canAttemptRepair = structureFound && assessment.isSafe() && missingParts.isEmpty() && !contentIssue;
    // Extraction is judged apart from repair: neither the safety result nor missing Office parts
    // rule it out. It needs some ZIP structure and the zip tool.
    const bool canExtract = structureFound && CommandRunner::firstExecutable(QStringLiteral("zip")).has_value();

    // The order of these cases matters. A missing or unreadable Office part is explained before a
    // missing entry list, and the assessment's first issue is used only when neither applies.
    QString recommendedAction;
    if (canAttemptRepair)
        recommendedAction = QStringLiteral("Export a rebuilt copy from readable archive entries. If the directory is damaged, "
                                           "Sorvane will attempt a separate ZIP salvage copy. The original file will not be changed.");
    else if (!missingParts.isEmpty() || contentIssue)
        recommendedAction = QStringLiteral("A required Office package part is missing or unreadable, so Sorvane will not create an "
                                           "invalid presentation, document, or workbook. You can still try extracting readable contents.");
    else if (canExtract && assessment.entries.isEmpty())
        // Without an entry list nothing is rebuilt, but the rescue reads the entries one by one.
        recommendedAction = QStringLiteral("The archive's entry list is missing or cut, so Sorvane will not rebuild a copy "
                                           "from it. You can still extract the readable contents into a separate folder; "
                                           "the original file will not be changed.");
    else if (!assessment.issues.isEmpty())
        recommendedAction = assessment.issues.first();
    else
        recommendedAction = QStringLiteral("No recoverable ZIP structure was detected in this scan.");

    // The entry list is the one the assessment just read; unzip would print the same again.
    return FileRepairDiagnostic{url,          kind,       sizeBytes, findings, canAttemptRepair, canExtract,
                                recommendedAction, toolNotes(), archivePreviewItems(url, assessment.entries)};
}

namespace detail {

// Wraps each "[", "*" and "?" in a bracket set of its own, which matches just that character.
// "[Content_Types].xml" becomes "[[]Content_Types].xml"; the "]" can stay, since without an open
// set it stands for itself.
QString literalUnzipPattern(const QString& name)
{
    QString pattern;
    for (const QChar c : name) {
        if (c == QLatin1Char('[') || c == QLatin1Char('*') || c == QLatin1Char('?'))
            pattern += QLatin1Char('[') + c + QLatin1Char(']');
        else
            pattern += c;
    }
    return pattern;
}

} // namespace detail
} // namespace sorvane::ZadiDezurEziEngine
