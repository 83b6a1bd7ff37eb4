#include "recovery/RecoveryCandidateKind.h"

#include <QHash>

namespace sorvane {

QString rawValue(RecoveryCandidateKind kind)
{
    switch (kind) {
    case RecoveryCandidateKind::photo: return QStringLiteral("Photo");
    case RecoveryCandidateKind::video: return QStringLiteral("Video");
    case RecoveryCandidateKind::document: return QStringLiteral("Document");
    case RecoveryCandidateKind::audio: return QStringLiteral("Audio");
    case RecoveryCandidateKind::archive: return QStringLiteral("Archive");
    case RecoveryCandidateKind::other: return QStringLiteral("Other");
    }
    return {};
}

const QList<RecoveryCandidateKind>& allRecoveryCandidateKinds()
{
    static const QList<RecoveryCandidateKind> all = {
        RecoveryCandidateKind::photo, RecoveryCandidateKind::video, RecoveryCandidateKind::document,
        RecoveryCandidateKind::audio, RecoveryCandidateKind::archive, RecoveryCandidateKind::other,
    };
    return all;
}

std::optional<RecoveryCandidateKind> recoveryCandidateKindFromRawValue(QStringView text)
{
    for (RecoveryCandidateKind kind : allRecoveryCandidateKinds()) {
        if (rawValue(kind) == text)
            return kind;
    }
    return std::nullopt;
}

QString symbol(RecoveryCandidateKind kind)
{
    switch (kind) {
    case RecoveryCandidateKind::photo: return QStringLiteral("photo");
    case RecoveryCandidateKind::video: return QStringLiteral("film");
    case RecoveryCandidateKind::document: return QStringLiteral("doc.text");
    case RecoveryCandidateKind::audio: return QStringLiteral("waveform");
    case RecoveryCandidateKind::archive: return QStringLiteral("archivebox");
    case RecoveryCandidateKind::other: return QStringLiteral("doc");
    }
    return {};
}

namespace RecoveryCandidateKindRules {

RecoveryCandidateKind detect(const QString& pathOrName)
{
    static const QHash<QString, RecoveryCandidateKind> byExtension = [] {
        QHash<QString, RecoveryCandidateKind> table;
        const auto add = [&table](RecoveryCandidateKind kind, std::initializer_list<const char*> extensions) {
            for (const char* extension : extensions)
                table.insert(QString::fromLatin1(extension), kind);
        };
        add(RecoveryCandidateKind::photo, {"jpg", "jpeg", "png", "gif", "heic", "heif", "tif", "tiff", "webp",
                                           "bmp", "raw", "cr2", "cr3", "nef", "arw", "dng"});
        add(RecoveryCandidateKind::video, {"mp4", "mov", "m4v", "avi", "mkv", "mts", "m2ts", "webm"});
        add(RecoveryCandidateKind::document, {"pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "txt", "md",
                                              "rtf", "pages", "numbers", "key"});
        add(RecoveryCandidateKind::audio, {"mp3", "m4a", "aac", "wav", "aiff", "flac", "ogg"});
        add(RecoveryCandidateKind::archive, {"zip", "apk", "rar", "7z", "tar", "gz"});
        return table;
    }();
    const QString name = pathOrName.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return RecoveryCandidateKind::other;
    return byExtension.value(name.mid(dot + 1).toLower(), RecoveryCandidateKind::other);
}

} // namespace RecoveryCandidateKindRules
} // namespace sorvane
