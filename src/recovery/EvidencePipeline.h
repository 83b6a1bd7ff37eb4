#pragma once

#include "recovery/FATDeletedRecoveryEngine.h"

#include <QThreadPool>

#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

namespace sorvane::FATDeletedRecoveryEngine::detail {

// What a directory walk has counted so far.
struct WalkCounts {
    int directories = 0;
    int entries = 0;
    int skipped = 0;
};

// Deleted entries found by a directory walk get their evidence here while the
// walk goes on: the reads (when the reader allows them from several threads)
// and the image decoding run on worker threads of the scan's own, a bounded
// window ahead of the walk, and the results are taken in the entries' order. So
// a scan ends exactly where a one-by-one walk would, with the same candidates,
// counts and first error.
class EvidencePipeline {
public:
    // A deleted entry whose file may be a candidate, as the walk found it.
    struct Entry {
        QString id;
        QString name;
        QString directory;
        QString sourceFormat;
        quint32 startCluster = 0;
        qint64 offset = 0; // of the first cluster
        qint64 size = 0;
        qint64 clustersRequired = 0;
        bool isContiguousAndFree = false;
    };

    EvidencePipeline(RawReader& reader, qint64 bytesPerCluster, const RecoveryCancellationToken* token,
                     QList<Candidate>& candidates, WalkCounts& counts, int maximumCandidates);
    ~EvidencePipeline();
    EvidencePipeline(const EvidencePipeline&) = delete;
    EvidencePipeline& operator=(const EvidencePipeline&) = delete;

    // Queues an entry, with the walk's counts as they stand with it; one naming
    // the bytes (offset and size) of an entry added before is left out, so each
    // file is offered once. Entries without evidence count as skipped,
    // and a read error of an entry is thrown when its turn comes. Returns false
    // once the candidate limit is reached: the counts are then set back to what
    // they were at the entry that reached it, and the walk ends there.
    bool add(Entry entry);
    // Takes the evidence of every queued entry; false when the limit was reached.
    bool drain();

private:
    struct Slot {
        Entry entry;
        WalkCounts at;
        int evidenceSkipsAt = 0;
        // Whether the file is read whole at once (named as a picture, small enough to decode).
        bool readsWhole = false;
        bool done = false;
        qint64 heldBytes = 0;
        QByteArray whole;
        std::optional<QString> signature;
        std::optional<bool> validated;
        std::exception_ptr error;
    };
    struct Known {
        std::optional<QString> signature;
        std::optional<bool> validated;
    };

    Slot& slot(quint64 index) { return m_slots[size_t(index % m_slots.size())]; }
    void read(Slot& slot) const;
    void inspect(Slot& slot) const;
    void work(Slot& slot) const;
    void startWorkers();
    // Whether an added entry waits for a worker, and the next one; called with m_lock held.
    bool hasWork() const;
    quint64 nextWorkIndex();
    void runWorker();
    // Waits until the entry `index` has its evidence, doing waiting work meanwhile.
    void waitFor(quint64 index);
    // Takes the next entry in order; false when it reached the candidate limit.
    bool takeNext();
    void stopWorkers();

    RawReader& m_reader;
    const bool m_readsInWorkers;
    qint64 m_bytesPerCluster;
    const RecoveryCancellationToken* m_token;
    QList<Candidate>& m_candidates;
    WalkCounts& m_counts;
    int m_maximumCandidates;
    bool m_limitReached = false;
    int m_evidenceSkips = 0;
    qint64 m_heldBytes = 0;
    // The (offset, size) of every entry added.
    std::set<std::pair<qint64, qint64>> m_offered;

    std::vector<Slot> m_slots;
    std::mutex m_lock;
    std::condition_variable m_workAdded;
    std::condition_variable m_workDone;
    quint64 m_added = 0;    // guarded by m_lock
    quint64 m_nextWork = 0; // guarded by m_lock
    bool m_stopping = false; // guarded by m_lock
    quint64 m_consumed = 0; // written under m_lock, by the walk's thread only
    bool m_workersStarted = false;
    QThreadPool m_pool;
};

} // namespace sorvane::FATDeletedRecoveryEngine::detail
