#pragma once

#include "core/SorvaneError.h"
#include "recovery/ExternalRecoveryVolume.h"
#include "recovery/RecoveryCancellationToken.h"
#include "recovery/RecoveryCandidateKind.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace sorvane::FATDeletedRecoveryEngine {

// The error of every deleted-file operation (both engines and the device read).
class RecoveryError : public SorvaneError {
public:
    // readerRefused: the Recovery Reader answered that it does not serve this
    // user; readerRefusedProgram: it serves the user, but not this copy of the
    // application (the message is where the running copy is); polkitUnavailable:
    // it could not ask polkit whether it may serve the user.
    enum class Case { unsupportedSource, unavailableSource, administratorAuthorizationFailed,
                      unsafeDestination, noCandidates, cancelled, readerRefused, readerRefusedProgram,
                      polkitUnavailable };

    RecoveryError(Case kind, QString message = {}) : m_case(kind), m_message(std::move(message)) {}
    static RecoveryError unsupportedSource(const QString& m) { return {Case::unsupportedSource, m}; }
    static RecoveryError unavailableSource(const QString& m) { return {Case::unavailableSource, m}; }
    static RecoveryError administratorAuthorizationFailed(const QString& m) { return {Case::administratorAuthorizationFailed, m}; }
    static RecoveryError unsafeDestination(const QString& m) { return {Case::unsafeDestination, m}; }
    static RecoveryError noCandidates() { return {Case::noCandidates}; }
    static RecoveryError cancelled() { return {Case::cancelled}; }
    static RecoveryError readerRefused() { return {Case::readerRefused}; }
    static RecoveryError readerRefusedProgram(const QString& runningCopy) { return {Case::readerRefusedProgram, runningCopy}; }
    static RecoveryError polkitUnavailable() { return {Case::polkitUnavailable}; }
    // The text table's keys of the Reader's answers, for a text in the window's language.
    static inline const QString readerRefusedKey = QStringLiteral("recoveryReaderRefused");
    static inline const QString readerRefusedProgramKey = QStringLiteral("recoveryReaderRefusedProgram");
    static inline const QString polkitUnavailableKey = QStringLiteral("recoveryReaderPolkitUnavailable");
    bool isReaderRefusal() const { return m_case == Case::readerRefused || m_case == Case::readerRefusedProgram; }
    // An answer of the Reader about this user that says what to do: its
    // refusals, and polkit not answering it.
    bool isReaderAnswer() const { return isReaderRefusal() || m_case == Case::polkitUnavailable; }
    // The Reader's answer in `language` (for such an answer only).
    QString readerAnswerText(const QString& language) const;

    Case kind() const { return m_case; }
    const QString& message() const { return m_message; }
    QString description() const override;

private:
    Case m_case;
    QString m_message;
};

enum class Confidence { high, medium, low };
QString rawValue(Confidence confidence);
std::optional<Confidence> confidenceFromRawValue(QStringView text);
const QList<Confidence>& allConfidences();
QString symbol(Confidence confidence);
int confidenceRank(Confidence confidence);

// One deleted directory entry that might still be recoverable.
struct Candidate {
    QString id;
    QString name;
    RecoveryCandidateKind kind = RecoveryCandidateKind::other;
    qint64 sizeBytes = 0;
    quint32 startCluster = 0;
    qint64 clustersRequired = 0;
    Confidence confidence = Confidence::low;
    std::optional<QString> signature;
    bool contentIsValidated = false;
    QString directoryLocation;
    bool isContiguousAndFree = false;
    QString sourceFormat;

    QString sizeText() const;
    QString evidenceText() const;

    bool operator==(const Candidate&) const = default;
};

// Summary of one deleted-entry scan.
struct Report {
    QString sourceName;
    QDateTime startedAt;
    QDateTime finishedAt;
    int directoriesChecked = 0;
    int entriesChecked = 0;
    int candidatesFound = 0;
    // Entries that gave no candidate, and directories left unread when the walk
    // reached its read limit.
    int skippedEntries = 0;
    // Directories the walk found but did not read to their end because one of
    // its limits (the directory clusters the volume's size allows, the entries
    // or the directories a scan examines) ended it there.
    int directoriesLeftUnread = 0;

    QString durationText() const;
    bool reachedDirectoryReadLimit() const { return directoriesLeftUnread > 0; }

    bool operator==(const Report&) const = default;
};

struct ScanResult {
    QList<Candidate> candidates;
    Report report;
};

using Progress = std::function<void(double fraction, const QString& text)>;

// Everything a deleted-file engine reads goes through one operation that returns
// exactly `length` bytes at `offset`, or throws.
class RawReader {
public:
    virtual ~RawReader() = default;
    virtual QByteArray read(qint64 offset, qint64 length) = 0;
    // Whether read() may be called from several threads at once.
    virtual bool readsFromAnyThread() const { return false; }
    // Says these bytes will be read soon; a reader that can fetch them meanwhile starts to.
    virtual void willRead(qint64 offset, qint64 length) { Q_UNUSED(offset) Q_UNUSED(length) }
};

// Reads a disk image or device file, opened read-only at the first read and
// kept open until the reader goes; reads may come from several threads.
class FileReader : public RawReader {
public:
    // How the reads come: a scan's jump about the source, so the kernel is told
    // to read only what is asked (its read-ahead would fetch several times as
    // much from a cold image); an export copies runs in order.
    enum class Access { sequential, random };
    explicit FileReader(QString url, Access access = Access::sequential,
                        QString shortReadMessage = QStringLiteral("The recovery image ended before the requested sector could be read."));
    ~FileReader() override;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    QByteArray read(qint64 offset, qint64 length) override;
    bool readsFromAnyThread() const override { return true; }
    // With random access, the kernel fetches the bytes while the scan works on earlier ones.
    void willRead(qint64 offset, qint64 length) override;
    const QString& url() const { return m_url; }

private:
    int descriptor();

    QString m_url;
    Access m_access;
    QString m_shortReadMessage;
    QMutex m_openLock;
    int m_descriptor = -1;
    // The size of a regular file, or -1 for a device.
    qint64 m_regularSize = -1;
};

// Raw device readers come from the privileged read service; until one is
// installed, volume scans and exports fail with unavailableSource.
using DeviceReaderFactory = std::function<std::unique_ptr<RawReader>(const QString& deviceIdentifier)>;
void setDeviceReaderFactory(DeviceReaderFactory factory);
std::unique_ptr<RawReader> makeDeviceReader(const QString& deviceIdentifier);

ScanResult scan(const ExternalRecoveryVolume& volume, const RecoveryCancellationToken* cancellationToken = nullptr,
                const Progress& progress = {});
ScanResult scanImage(const QString& imagePath, const QString& sourceName = QStringLiteral("FAT32 image"),
                     const RecoveryCancellationToken* cancellationToken = nullptr, const Progress& progress = {});

// Copies the candidates that lie on a free contiguous run into a new folder in
// the destination and writes the report; returns the files written.
QStringList exportCandidates(const QList<Candidate>& candidates, const ExternalRecoveryVolume& volume,
                             const QString& destination, const RecoveryCancellationToken* cancellationToken = nullptr,
                             const Progress& progress = {});
QStringList exportImage(const QList<Candidate>& candidates, const QString& imagePath,
                        const QString& sourceName, const QString& destination,
                        const RecoveryCancellationToken* cancellationToken = nullptr, const Progress& progress = {});

namespace detail {

struct Layout {
    qint64 bytesPerSector = 0;
    qint64 sectorsPerCluster = 0;
    qint64 reservedSectors = 0;
    qint64 fatCount = 0;
    qint64 sectorsPerFAT = 0;
    quint32 rootCluster = 0;
    qint64 firstDataSector = 0;
    qint64 clusterCount = 0;
    qint64 fatOffset = 0;
    qint64 fatByteCount = 0;

    qint64 bytesPerCluster() const { return bytesPerSector * sectorsPerCluster; }
    qint64 offset(quint32 cluster) const
    {
        return (firstDataSector + (qint64(cluster) - 2) * sectorsPerCluster) * bytesPerSector;
    }
};

Layout readLayout(RawReader& reader);
QList<quint32> clusterChain(quint32 start, const QByteArray& fat, const Layout& layout, qint64 maximumLength);
quint32 fatEntry(quint32 cluster, const QByteArray& fat);
QString shortName(const QByteArray& record, qsizetype at, bool deleted);
ScanResult scan(RawReader& reader, const QString& sourceName, const RecoveryCancellationToken* token,
                const Progress& progress);
void sortCandidates(QList<Candidate>& candidates);

// What the bytes at a deleted file's first cluster say about it: the signature,
// the kind (by name, else by signature), name agreement and content validation.
// Nothing when neither the name nor the bytes give a known kind.
struct Evidence {
    std::optional<QString> signature;
    RecoveryCandidateKind kind = RecoveryCandidateKind::other;
    bool nameAgrees = false;
    bool validated = false;
};
// Validation results by (offset, size): many entries can point at the same bytes.
using ValidationCache = std::map<std::pair<qint64, qint64>, bool>;
Confidence rate(bool freeRun, const Evidence& evidence);
// The clusters' bytes, one read per cluster, polling the token before each;
// the reader is told of each contiguous run first.
QByteArray readClusters(const QList<quint32>& clusters, qint64 bytesPerCluster,
                        const std::function<qint64(quint32)>& offsetForCluster, RawReader& reader,
                        const RecoveryCancellationToken* token);
// Throws unsafeDestination when an export of the volume would write onto it.
void refuseDestinationOnSource(const ExternalRecoveryVolume& volume, const QString& destination);

quint16 uint16(const QByteArray& data, qsizetype at);
quint32 uint32(const QByteArray& data, qsizetype at);
quint64 uint64(const QByteArray& data, qsizetype at);

// The directory clusters one scan reads at most. An intact volume reads each
// directory cluster once, and all are in use but a directory's first cluster and
// its chain's last, which a damaged table may show free; twice that leaves room
// for damaged chains that cross. Chains crafted to make the walk read the same
// clusters again and again end there.
qint64 directoryReadBudget(qint64 usedClusters, int maximumDirectories);
// The directories a walk's queue still names that it has not read.
template <typename Queue, typename ClusterOf>
int unreadDirectories(const Queue& queue, const QSet<quint32>& started, ClusterOf clusterOf)
{
    QSet<quint32> unread;
    for (const auto& item : queue) {
        if (!started.contains(clusterOf(item)))
            unread.insert(clusterOf(item));
    }
    return int(unread.size());
}

// The walk's progress line, reported after each directory and every few
// thousand entries inside a long one.
struct WalkProgress {
    const Progress& progress;
    void report(int directories, qsizetype queued, qsizetype candidates) const;
};

// The export procedure both engines share.
struct ExportTexts {
    QString title;
    QString method;
    QString skippedSuffix;
};
QStringList exportWith(const QList<Candidate>& candidates, RawReader& reader,
                       const std::function<qint64(quint32)>& offsetForCluster, const QString& sourceName,
                       const QString& destination, const ExportTexts& texts,
                       const RecoveryCancellationToken* token, const Progress& progress);

} // namespace detail
} // namespace sorvane::FATDeletedRecoveryEngine
