#include "recovery/EvidencePipeline.h"

#include "recovery/FileSignatures.h"

#include <QThread>

namespace sorvane::FATDeletedRecoveryEngine::detail {

namespace {
// knownSignature() needs the first dozen bytes; one sector is read.
constexpr qint64 signatureBytes = 512;
// Only a file that fits this window whole is decoded to validate it.
constexpr qint64 validationBytes = 262'144;
// How far the work may run ahead of the walk, in entries and, for readers read
// ahead on the walk's own thread, in bytes held.
constexpr size_t windowEntries = 256;
constexpr qint64 windowBytes = 16 * 1024 * 1024;
} // namespace

EvidencePipeline::EvidencePipeline(RawReader& reader, qint64 bytesPerCluster, const RecoveryCancellationToken* token,
                                   QList<Candidate>& candidates, WalkCounts& counts, int maximumCandidates)
    : m_reader(reader)
    , m_readsInWorkers(reader.readsFromAnyThread())
    , m_bytesPerCluster(bytesPerCluster)
    , m_token(token)
    , m_candidates(candidates)
    , m_counts(counts)
    , m_maximumCandidates(maximumCandidates)
    , m_slots(windowEntries)
{
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
}

EvidencePipeline::~EvidencePipeline()
{
    stopWorkers();
}

void EvidencePipeline::stopWorkers()
{
    {
        std::lock_guard locker(m_lock);
        m_stopping = true;
    }
    m_workAdded.notify_all();
    m_pool.waitForDone();
}

void EvidencePipeline::startWorkers()
{
    m_workersStarted = true;
    for (int i = 0; i < m_pool.maxThreadCount(); ++i)
        m_pool.start([this] { runWorker(); });
}

void EvidencePipeline::read(Slot& slot) const
{
    const qint64 previewBytes = std::min({signatureBytes, m_bytesPerCluster, slot.entry.size});
    const bool fitsWindow = slot.entry.size <= validationBytes;
    // A whole read that fails is tried again the careful way, which reads only
    // what the bytes ask for and fails only when that fails.
    if (slot.readsWhole) {
        try {
            slot.whole = m_reader.read(slot.entry.offset, slot.entry.size);
            slot.signature = FileSignatures::knownSignature(slot.whole.left(previewBytes));
            if (!FileSignatures::validatedFormat(slot.signature))
                slot.whole = QByteArray();
            return;
        } catch (const SorvaneError&) {
            slot.whole = QByteArray();
        }
    }
    slot.signature = FileSignatures::knownSignature(m_reader.read(slot.entry.offset, previewBytes));
    if (fitsWindow && FileSignatures::validatedFormat(slot.signature))
        slot.whole = m_reader.read(slot.entry.offset, slot.entry.size);
}

void EvidencePipeline::inspect(Slot& slot) const
{
    if (slot.whole.isNull())
        return;
    slot.validated = FileSignatures::validatesContent(slot.signature, slot.whole, slot.whole.size() == slot.entry.size);
    slot.whole = QByteArray();
}

void EvidencePipeline::work(Slot& slot) const
{
    // A cancelled scan throws when the walk takes this entry.
    if (m_token && m_token->isCancelled())
        return;
    try {
        if (m_readsInWorkers)
            read(slot);
        inspect(slot);
    } catch (...) {
        slot.error = std::current_exception();
        slot.whole = QByteArray();
    }
}

bool EvidencePipeline::hasWork() const
{
    return std::max(m_nextWork, m_consumed) < m_added;
}

quint64 EvidencePipeline::nextWorkIndex()
{
    // Entries taken already (they needed no work) may lie behind; their slots can hold newer ones.
    m_nextWork = std::max(m_nextWork, m_consumed);
    return m_nextWork++;
}

void EvidencePipeline::runWorker()
{
    std::unique_lock locker(m_lock);
    while (true) {
        m_workAdded.wait(locker, [this] { return m_stopping || hasWork(); });
        if (m_stopping)
            return;
        Slot& current = slot(nextWorkIndex());
        if (!current.done) {
            locker.unlock();
            work(current);
            locker.lock();
            current.done = true;
            m_workDone.notify_all();
        }
    }
}

void EvidencePipeline::waitFor(quint64 index)
{
    std::unique_lock locker(m_lock);
    Slot& awaited = slot(index);
    while (!awaited.done) {
        // Rather than sleep, the walk's thread does the next waiting piece of work itself.
        if (hasWork()) {
            Slot& current = slot(nextWorkIndex());
            if (current.done)
                continue;
            locker.unlock();
            work(current);
            locker.lock();
            current.done = true;
            m_workDone.notify_all();
            continue;
        }
        m_workDone.wait(locker);
    }
}

bool EvidencePipeline::takeNext()
{
    Slot& taken = slot(m_consumed);
    if (m_token && m_token->isCancelled())
        throw RecoveryError::cancelled();
    if (taken.error)
        std::rethrow_exception(taken.error);
    const Entry entry = std::move(taken.entry);
    const Known known{taken.signature, taken.validated};
    const WalkCounts at = taken.at;
    const int evidenceSkipsAt = taken.evidenceSkipsAt;
    m_heldBytes -= taken.heldBytes;
    {
        // The slot may take a new entry from here on.
        std::lock_guard locker(m_lock);
        ++m_consumed;
    }

    Evidence evidence;
    evidence.signature = known.signature;
    evidence.kind = RecoveryCandidateKindRules::detect(entry.name);
    const auto extension = FileSignatures::signatureExtension(evidence.signature);
    if (evidence.kind == RecoveryCandidateKind::other && extension)
        evidence.kind = RecoveryCandidateKindRules::detect(QStringLiteral("recovered.") + *extension);
    if (evidence.kind == RecoveryCandidateKind::other && !evidence.signature) {
        ++m_counts.skipped;
        ++m_evidenceSkips;
        return true;
    }
    evidence.nameAgrees = FileSignatures::extensionMatchesSignature(entry.name, evidence.signature);
    evidence.validated = FileSignatures::validatedFormat(evidence.signature) && entry.size <= validationBytes &&
                         known.validated.value_or(false);
    Candidate candidate;
    candidate.id = entry.id;
    candidate.name = FileSignatures::safeRecoveredName(entry.name, evidence.signature, entry.startCluster);
    candidate.kind = evidence.kind;
    candidate.sizeBytes = entry.size;
    candidate.startCluster = entry.startCluster;
    candidate.clustersRequired = entry.clustersRequired;
    candidate.confidence = rate(entry.isContiguousAndFree, evidence);
    candidate.signature = evidence.signature;
    candidate.contentIsValidated = evidence.validated;
    candidate.directoryLocation = entry.directory;
    candidate.isContiguousAndFree = entry.isContiguousAndFree;
    candidate.sourceFormat = entry.sourceFormat;
    m_candidates.append(std::move(candidate));
    if (m_candidates.size() < m_maximumCandidates)
        return true;
    const int laterSkips = m_evidenceSkips - evidenceSkipsAt;
    m_counts = at;
    m_counts.skipped += laterSkips;
    m_limitReached = true;
    stopWorkers();
    return false;
}

bool EvidencePipeline::add(Entry entry)
{
    if (m_limitReached)
        return false;
    // The same bytes named again (a directory cluster read twice, or an entry
    // copied into another directory) are offered once.
    if (!m_offered.insert({entry.offset, entry.size}).second)
        return true;
    // Room in the window: the oldest entries are taken first.
    while (m_added - m_consumed >= m_slots.size() || m_heldBytes >= windowBytes) {
        waitFor(m_consumed);
        if (!takeNext())
            return false;
    }
    Slot& added = slot(m_added);
    added = Slot{};
    added.entry = std::move(entry);
    added.at = m_counts;
    added.evidenceSkipsAt = m_evidenceSkips;
    bool readFailed = false;
    // A file named as a picture is read whole at once: it is decoded anyway if
    // its bytes agree, and the source is read once instead of twice.
    added.readsWhole = added.entry.size <= validationBytes &&
                       FileSignatures::hasValidatableKind(added.entry.name, std::nullopt);
    // A worker reads it later: the reader may fetch it meanwhile.
    if (m_readsInWorkers)
        m_reader.willRead(added.entry.offset, added.readsWhole ? added.entry.size
                                                               : std::min({signatureBytes, m_bytesPerCluster, added.entry.size}));
    if (!m_readsInWorkers) {
        // This reader is read from the walk's thread only, in entry order;
        // the workers decode what it read.
        try {
            read(added);
        } catch (...) {
            added.error = std::current_exception();
            added.done = true;
            readFailed = true;
        }
        added.heldBytes = added.whole.size();
        m_heldBytes += added.heldBytes;
    }
    if (!m_workersStarted)
        startWorkers();
    {
        std::lock_guard locker(m_lock);
        ++m_added;
    }
    m_workAdded.notify_one();
    // Nothing is read past a failed read: the entries before it decide whether
    // the walk ends at the limit first or with that error.
    if (readFailed)
        return drain();
    return true;
}

bool EvidencePipeline::drain()
{
    while (!m_limitReached && m_consumed < m_added) {
        waitFor(m_consumed);
        if (!takeNext())
            return false;
    }
    return !m_limitReached;
}

} // namespace sorvane::FATDeletedRecoveryEngine::detail
