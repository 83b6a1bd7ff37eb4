#pragma once

#include <QString>

namespace sorvane::ZadiDezurEziEngine::detail {

// The archive path handed to unzip and zip. unzip treats wildcard characters in
// an archive's name as a pattern (and may then open a different file), so a
// path holding any is replaced by a link with a plain name in a private work
// folder, removed again when this object goes.
class PlainArchivePath {
public:
    explicit PlainArchivePath(const QString& path);
    ~PlainArchivePath();
    PlainArchivePath(const PlainArchivePath&) = delete;
    PlainArchivePath& operator=(const PlainArchivePath&) = delete;

    // The path to pass; empty when no safe name could be made.
    const QString& path() const { return m_path; }

private:
    QString m_path;
    QString m_workFolder;
};

// A fresh "SorvaneRepair-<UUID>" folder (mode 0700) in the private temporary
// folder; empty when none can be made.
QString makeWorkFolder();
// Removes a work folder and everything below it, never following links, and
// opening up folders an archive left without permissions.
void removeWorkFolder(const QString& path);

} // namespace sorvane::ZadiDezurEziEngine::detail
