#include "repair/ZadiDezurEziEngineMedia.h"

#include "core/AppLanguage.h"
#include "core/CommandRunner.h"
#include "platform/Locations.h"
#include "platform/PdfDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace sorvane::ZadiDezurEziEngine {

namespace {

constexpr qint64 headSampleBytes = 4096;
constexpr qint64 tailSampleBytes = 2'000'000;

QByteArray sample(const QString& url, bool head)
{
    try {
        return head ? readPrefix(url, headSampleBytes) : readSuffix(url, tailSampleBytes);
    } catch (...) {
        return {};
    }
}

void report(const RepairProgress& progress, RepairProgressStage stage, double fraction, const QString& message)
{
    if (progress)
        progress(stage, fraction, message);
}

bool nonEmptyFileAt(const QString& path)
{
    return QFileInfo(path).isFile() && fileByteSize(path) > 0;
}

// Larger cut files are not copied to be closed.
constexpr qint64 closableBytes = 256 * 1024 * 1024;

// The "<number> <generation>" written before the " obj" at `object`, read backwards.
std::optional<QByteArray> objectNameBefore(const QByteArray& data, qsizetype object)
{
    qsizetype position = object;
    const auto skipSpace = [&] {
        while (position > 0 && QChar::isSpace(uchar(data[position - 1])))
            --position;
    };
    const auto skipDigits = [&] {
        const qsizetype end = position;
        while (position > 0 && end - position < 12 && data[position - 1] >= '0' && data[position - 1] <= '9')
            --position;
        return position < end;
    };
    skipSpace();
    if (!skipDigits())
        return std::nullopt;
    skipSpace();
    if (!skipDigits())
        return std::nullopt;
    return data.mid(position, object - position).simplified();
}

// The object number and generation ("1 0") of the last catalog in the data.
std::optional<QByteArray> lastCatalogReference(const QByteArray& data)
{
    int tried = 0;
    for (qsizetype at = data.lastIndexOf("/Catalog"); at > 0 && tried < 16; at = data.lastIndexOf("/Catalog", at - 1)) {
        ++tried;
        const qsizetype object = data.lastIndexOf(" obj", at);
        if (object < 0 || at - object > 4096)
            continue;
        if (auto name = objectNameBefore(data, object))
            return name;
    }
    return std::nullopt;
}

// How many of the font objects that the data's font lists name are not in the
// data: a file cut before its shared fonts has pages whose text draws nothing.
int missingFontObjects(const QByteArray& data)
{
    QSet<QByteArray> defined;
    for (qsizetype at = data.indexOf(" obj"); at > 0; at = data.indexOf(" obj", at + 4)) {
        if (auto name = objectNameBefore(data, at))
            defined.insert(name->left(name->indexOf(' ')));
    }
    // "/Font << /F1 12 0 R /F2 13 0 R >>"; a crafted file's lists are bounded.
    QSet<QByteArray> missing;
    int lists = 0;
    for (qsizetype at = data.indexOf("/Font"); at >= 0 && lists < 10'000; at = data.indexOf("/Font", at + 5)) {
        qsizetype position = at + 5;
        if (position < data.size() && QChar::isLetterOrNumber(uchar(data[position])))
            continue; // /FontDescriptor, /FontFile, /FontName
        while (position < data.size() && QChar::isSpace(uchar(data[position])))
            ++position;
        if (!data.mid(position, 2).startsWith("<<"))
            continue;
        ++lists;
        const qsizetype end = data.indexOf(">>", position + 2);
        if (end < 0 || end - position > 4096)
            continue;
        const QList<QByteArray> words = data.mid(position + 2, end - position - 2).simplified().split(' ');
        for (qsizetype word = 2; word < words.size(); ++word) {
            if (words[word] == "R" && !defined.contains(words[word - 2]))
                missing.insert(words[word - 2]);
        }
    }
    return int(missing.size());
}

// Where the objects of a cut file end: a partial cross-reference table or
// trailer after the last object is left out of its closed copy, since a page
// reader takes a table it finds for the file's own and then misses the objects.
qsizetype objectsEnd(const QByteArray& data)
{
    const qsizetype lastObject = qMax<qsizetype>(data.lastIndexOf("endobj"), 0);
    qsizetype end = data.size();
    for (const char* keyword : {"xref", "trailer"}) {
        if (const qsizetype at = data.indexOf(keyword, lastObject); at >= 0)
            end = qMin(end, at);
    }
    return end;
}

// A PDF cut before a usable trailer (before, inside or after its cross-reference
// table, or inside the trailer itself) gives no way in to its objects. A private
// copy closed with a trailer that names its catalog lets the page reader
// rebuild the table from the objects that arrived.
class ClosedCopy {
public:
    explicit ClosedCopy(const QString& url)
    {
        if (fileByteSize(url) > closableBytes)
            return;
        QFile file(url);
        if (!file.open(QIODevice::ReadOnly))
            return;
        QByteArray data = file.read(closableBytes);
        data.truncate(objectsEnd(data));
        const auto catalog = lastCatalogReference(data);
        if (!catalog)
            return;
        m_path = platform::Locations::privateTemporaryDirectory() + QStringLiteral("/closed-") +
                 QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".pdf");
        QFile copy(m_path);
        if (!copy.open(QIODevice::WriteOnly) || copy.write(data) != data.size() ||
            copy.write("\ntrailer\n<< /Root " + *catalog + " R >>\n%%EOF\n") < 0) {
            copy.remove();
            m_path.clear();
            return;
        }
        copy.close();
        m_document = platform::PdfDocument::open(m_path);
        if (m_document)
            m_missingFonts = missingFontObjects(data);
    }
    ~ClosedCopy()
    {
        m_document.reset();
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }
    ClosedCopy(const ClosedCopy&) = delete;
    ClosedCopy& operator=(const ClosedCopy&) = delete;

    const platform::PdfDocument* document() const
    {
        return m_document && m_document->pageCount() > 0 ? m_document.get() : nullptr;
    }
    int missingFonts() const { return m_missingFonts; }

private:
    int m_missingFonts = 0;
    QString m_path;
    std::unique_ptr<platform::PdfDocument> m_document;
};

// A PDF whose tail has neither an end-of-file marker nor a pointer to its
// cross-reference data: the file stops before its structure is complete,
// whether the cut fell before the table, inside it or inside the trailer.
bool endsBeforeItsStructure(const QByteArray& head, const QByteArray& tail)
{
    return head.contains("%PDF-") && !tail.contains("%%EOF") && !tail.contains("startxref");
}

// The pages a reader can open, found the same way by the diagnosis and the
// export so that what one promises the other can write: the file itself, or,
// when it is cut short and does not open, its closed copy.
class ReadablePdf {
public:
    ReadablePdf(const QString& url, const QByteArray& head, const QByteArray& tail)
        : m_cutShort(endsBeforeItsStructure(head, tail))
    {
        m_opened = platform::PdfDocument::open(url);
        if (m_opened && m_opened->pageCount() <= 0)
            m_opened.reset();
        if (!m_opened && m_cutShort) {
            m_closed.emplace(url);
            if (const platform::PdfDocument* pages = m_closed->document())
                m_closedPagesShown = readPdfPageText(*pages).pagesShown;
        }
    }

    // The document the file itself opens as, with pages.
    const platform::PdfDocument* opened() const { return m_opened.get(); }
    // The pages that arrived before a cut, read through the closed copy.
    const platform::PdfDocument* closed() const { return m_closed ? m_closed->document() : nullptr; }
    const platform::PdfDocument* document() const { return m_opened ? m_opened.get() : closed(); }
    bool cutShort() const { return m_cutShort; }
    // Of the pages that arrived before a cut, those on which something is drawn:
    // text whose font did not arrive draws nothing.
    int closedPagesShown() const { return m_closedPagesShown; }
    int closedMissingFonts() const { return m_closed ? m_closed->missingFonts() : 0; }
    // A cut file whose pages arrived but show nothing gives no copy.
    bool nothingShown() const { return closed() && m_closedPagesShown == 0; }

private:
    bool m_cutShort;
    int m_closedPagesShown = 0;
    std::unique_ptr<platform::PdfDocument> m_opened;
    std::optional<ClosedCopy> m_closed;
};

const QString cutShortText = QStringLiteral(
    "This PDF ends before its structure is complete and no readable pages were found in what arrived, so no copy can be "
    "made. Ask for a new copy of the file.");

// What arrived of a cut file, and what of it a copy would show.
QString arrivedPagesText(const ReadablePdf& readable)
{
    const int pages = readable.closed()->pageCount();
    const int shown = readable.closedPagesShown();
    if (shown == pages)
        return countedText(pages, QStringLiteral("The file is cut short; %n page can be read from what arrived."),
                           QStringLiteral("The file is cut short; %n pages can be read from what arrived."));
    QString text = countedText(pages, QStringLiteral("The file is cut short; %n page arrived"),
                               QStringLiteral("The file is cut short; %n pages arrived"));
    text += shown == 0 ? QStringLiteral(", but nothing on them can be shown.")
                       : QStringLiteral(", but only ") + QString::number(shown) + QStringLiteral(" of them show anything.");
    if (readable.closedMissingFonts() > 0)
        text += QStringLiteral(" The fonts their text is drawn with did not arrive.");
    return text;
}

QString nothingShownText(const ReadablePdf& readable)
{
    return countedText(readable.closed()->pageCount(), QStringLiteral("This PDF is cut short: %n page arrived"),
                       QStringLiteral("This PDF is cut short: %n pages arrived"))
        + (readable.closedMissingFonts() > 0 ? QStringLiteral(", but the fonts their text is drawn with did not, so")
                                             : QStringLiteral(", but"))
        + QStringLiteral(" nothing on them can be shown and no copy can be made. Ask for a new copy of the file.");
}

} // namespace

QList<RepairPreviewItem> pdfPreviewItems(const platform::PdfDocument* document, bool hasQPDF,
                                         std::optional<int> readablePages)
{
    const int pages = document ? readablePages.value_or(document->pageCount()) : 0;
    return {
        RepairPreviewItem(QStringLiteral("Pages"),
                          pages > 0 ? countedText(pages, QStringLiteral("%n readable page"), QStringLiteral("%n readable pages"))
                                    : QStringLiteral("No readable pages"),
                          QStringLiteral("doc.text")),
        RepairPreviewItem(QStringLiteral("Rewrite tool"),
                          hasQPDF ? QStringLiteral("qpdf available") : QStringLiteral("poppler fallback only"),
                          QStringLiteral("wrench.and.screwdriver")),
    };
}

FileRepairDiagnostic diagnosePDF(const QString& url, qint64 sizeBytes)
{
    const QByteArray head = sample(url, true);
    const QByteArray tail = sample(url, false);
    const qsizetype headerOffset = head.indexOf("%PDF-");
    const bool hasHeader = headerOffset >= 0;
    const bool hasEOF = tail.contains("%%EOF");
    const bool hasXref = tail.contains("xref");
    const bool hasTrailer = tail.contains("trailer");

    const ReadablePdf readable(url, head, tail);
    const platform::PdfDocument* document = readable.opened();
    const platform::PdfDocument* closedDocument = readable.closed();
    const bool cutShort = readable.cutShort();

    QList<RepairFinding> findings;
    if (!hasHeader)
        findings.append(RepairFinding(QStringLiteral("PDF header"), QStringLiteral("No PDF header was found in the first sample."),
                                      RepairFindingLevel::failed));
    else if (headerOffset == 0)
        findings.append(RepairFinding(QStringLiteral("PDF header"), QStringLiteral("Header is at the start of the file."),
                                      RepairFindingLevel::ok));
    else
        findings.append(RepairFinding(QStringLiteral("PDF header"),
                                      QStringLiteral("Header exists after leading bytes; a rewrite may normalize it."),
                                      RepairFindingLevel::ok));
    findings.append(hasEOF ? RepairFinding(QStringLiteral("EOF marker"), QStringLiteral("EOF marker is present near the end."),
                                           RepairFindingLevel::ok)
                           : RepairFinding(QStringLiteral("EOF marker"),
                                           QStringLiteral("EOF marker is missing or outside the sampled tail."),
                                           RepairFindingLevel::warning));
    findings.append(hasXref || hasTrailer
                        ? RepairFinding(QStringLiteral("xref / trailer"),
                                        QStringLiteral("Cross-reference or trailer markers were found."), RepairFindingLevel::ok)
                        : RepairFinding(QStringLiteral("xref / trailer"),
                                        QStringLiteral("No xref or trailer marker was found in the sampled tail."),
                                        RepairFindingLevel::warning));
    findings.append(document ? RepairFinding(QStringLiteral("poppler readable pages"),
                                             QString::number(document->pageCount())
                                                 + QStringLiteral(" pages can be opened by poppler."),
                                             RepairFindingLevel::ok)
                    : closedDocument
                    ? RepairFinding(QStringLiteral("poppler readable pages"), arrivedPagesText(readable),
                                    RepairFindingLevel::warning)
                             : RepairFinding(QStringLiteral("poppler readable pages"),
                                             QStringLiteral("poppler could not open this PDF."), RepairFindingLevel::warning));

    const bool hasQPDF = CommandRunner::firstExecutable(QStringLiteral("qpdf")).has_value();
    // The structure rewrite rebuilds a damaged table from a trailer; a file cut
    // before a usable trailer only has what its readable pages hold.
    const bool canAttemptRepair = (readable.document() != nullptr && !readable.nothingShown()) || (hasQPDF && !cutShort);

    return FileRepairDiagnostic{
        url,
        FileRepairKind::pdfDocument,
        sizeBytes,
        findings,
        canAttemptRepair,
        false,
        canAttemptRepair ? QStringLiteral("Export a rewritten PDF copy. The original file will not be changed.")
        : readable.nothingShown() ? nothingShownText(readable)
        : cutShort                ? cutShortText
                                  : QStringLiteral("Install qpdf or choose a PDF that poppler can still open partially."),
        toolNotes(),
        pdfPreviewItems(readable.document(), hasQPDF,
                        closedDocument ? std::optional<int>(readable.closedPagesShown()) : std::nullopt),
    };
}

FileRepairOutcome repairPDF(const QString& url, const QString& outputURL,
                            const RepairCancellationToken* cancellationToken, const RepairProgress& progress)
{
    removeExistingOutput(outputURL);

    bool rewriteFailed = false;
    if (const auto qpdf = CommandRunner::firstExecutable(QStringLiteral("qpdf"))) {
        report(progress, RepairProgressStage::repairing, 0.32, QStringLiteral("Rebuilding the PDF's structure"));
        const CommandOutput run = CommandRunner::run(*qpdf, {QStringLiteral("--warning-exit-0"), url, outputURL}, std::nullopt,
                                                     std::nullopt, cancellationToken, commandTimeout(url));
        std::optional<OutputValidation> validation;
        if (run.status == 0 && nonEmptyFileAt(outputURL)) {
            report(progress, RepairProgressStage::verifying, 0.88, QStringLiteral("Verifying repaired PDF"));
            validation = validateOutput(outputURL, FileRepairKind::pdfDocument, url);
        }
        // A rebuilt copy that fails its own check is dropped; the page rewrite may still save the readable pages.
        if (validation && validation->ok) {
            QStringList warnings = validation->warnings;
            // What the tool printed is for its own users; the report says what it means here.
            if (!run.combined().trimmed().isEmpty())
                warnings.append(QStringLiteral(
                    "Damaged parts of the PDF's structure had to be rebuilt. Check the pages of the copy."));
            const RepairOutcomeState state = warnings.isEmpty() ? RepairOutcomeState::repaired : RepairOutcomeState::partial;
            return FileRepairOutcome{outputURL, state, QStringLiteral("Wrote a repaired PDF copy with its structure rebuilt."), warnings,
                                     diagnosticReport(url, outputURL, state, warnings)};
        }
        removeExistingOutput(outputURL);
        rewriteFailed = true;
    }

    report(progress, RepairProgressStage::repairing, 0.46, QStringLiteral("Exporting readable PDF pages"));
    const ReadablePdf readable(url, sample(url, true), sample(url, false));
    const platform::PdfDocument* document = readable.document();
    const bool closed = document && !readable.opened();
    if (!document && readable.cutShort())
        throw RepairError::noRecoverableContent(cutShortText);
    if (readable.nothingShown())
        throw RepairError::noRecoverableContent(nothingShownText(readable));
    if (!document)
        throw RepairError::noRecoverableContent(
            rewriteFailed ? QStringLiteral("The PDF's structure could not be rebuilt, and no readable pages were found in it.")
                          : QStringLiteral("poppler could not open readable pages."));
    // Whatever a failed qpdf run left behind is replaced by the rewrite.
    removeExistingOutput(outputURL);
    const auto written = document->writeRewrite(outputURL);
    if (!written || !nonEmptyFileAt(outputURL))
        throw RepairError::writeFailed(QStringLiteral("poppler could not write a repaired copy."));

    report(progress, RepairProgressStage::verifying, 0.88, QStringLiteral("Verifying repaired PDF"));
    const auto validation = validateOutput(outputURL, FileRepairKind::pdfDocument, url);
    requireValidatedExport(validation, outputURL);

    QStringList warnings;
    // For a cut file the cut says why the structure could not be rebuilt.
    if (closed)
        warnings.append(QStringLiteral("The PDF is cut short: only the pages that arrived before the cut were rewritten, and "
                                       "whatever followed is missing."));
    else if (rewriteFailed)
        warnings.append(QStringLiteral("The PDF's structure could not be rebuilt, so only its readable pages were copied."));
    warnings.append(QStringLiteral("poppler rewrites the pages it can read. Verify forms, annotations, and embedded attachments in the exported copy."));
    warnings.append(validation.warnings);
    // A page counts as readable only when something is drawn on it in the copy.
    const int shown = readPdfPageText(outputURL).value_or(PdfPageText{}).pagesShown;
    const QString message = shown == *written
                                ? QStringLiteral("poppler exported ") + QString::number(shown)
                                      + QStringLiteral(" readable pages into a new copy.")
                                : QStringLiteral("poppler exported ") + QString::number(*written)
                                      + QStringLiteral(" pages into a new copy; ") + QString::number(shown)
                                      + QStringLiteral(" of them show anything.");
    return FileRepairOutcome{outputURL,
                             RepairOutcomeState::partial,
                             message,
                             warnings,
                             diagnosticReport(url, outputURL, RepairOutcomeState::partial, warnings)};
}

} // namespace sorvane::ZadiDezurEziEngine
