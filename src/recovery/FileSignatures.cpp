/*
 * Identifies a file's type from its leading bytes and uses that type to judge its name and
 * content. A signature travels between the functions as the name text from one shared table, so a
 * changed name there must also be changed in the comparisons that pick an image format. Extension
 * lookup, name agreement and the fallback file name all build on that table. Only JPEG, PNG and
 * GIF lead on to a decoding check; other signatures can be recognised but never validated.
 */
#include "recovery/FileSignatures.h"

#include "recovery/RecoveryOutput.h"


namespace sorvane::FileSignatures {

namespace {
// `needed` is the least data a match requires and can exceed the pattern itself: the ISO media row
// compares bytes 4 to 7 but asks for 12. `alternative` stays empty when a format has one pattern.
// `extension` is the one representative ending; related endings are accepted in
// extensionMatchesSignature.
struct Row {
    const char* name;
    QByteArray bytes;
    QByteArray alternative;
    int offset;
    int needed;
    const char* extension;
};

const std::vector<Row>& rows()
{
    static const std::vector<Row> table = {
        {"JPEG", QByteArray("\xFF\xD8\xFF", 3), {}, 0, 3, "jpg"},
        {"PNG", QByteArray("\x89PNG\r\n\x1A\n", 8), {}, 0, 8, "png"},
        {"GIF", QByteArray("GIF87a"), QByteArray("GIF89a"), 0, 6, "gif"},
        {"PDF", QByteArray("%PDF"), {}, 0, 4, "pdf"},
        {"ZIP", QByteArray("PK\x03\x04", 4), {}, 0, 4, "zip"},
        {"RAR", QByteArray("Rar!\x1A\x07", 6), {}, 0, 7, "rar"},
        {"ISO media", QByteArray("ftyp"), {}, 4, 12, "mp4"},
        {"MP3", QByteArray("ID3"), {}, 0, 3, "mp3"},
        {"RIFF", QByteArray("RIFF"), {}, 0, 4, "wav"},
    };
    return table;
}

bool matchesAt(const QByteArray& data, int offset, const QByteArray& bytes)
{
    // An empty pattern must fail here, otherwise each row without an alternative would match
    // whatever data it was given. The size test has to come before sliced(), which requires a
    // range inside the data.
    return !bytes.isEmpty() && data.size() >= offset + bytes.size() &&
           QByteArrayView(data).sliced(offset, bytes.size()) == QByteArrayView(bytes);
}
} // namespace

std::optional<QString> knownSignature(const QByteArray& data)
{
    if (data.isEmpty())
        return std::nullopt;
    for (const Row& row : rows()) {
        if (data.size() < row.needed)
            continue;
        if (matchesAt(data, row.offset, row.bytes) || matchesAt(data, row.offset, row.alternative))
            return QString::fromLatin1(row.name);
    }
    return std::nullopt;
}

std::optional<QString> signatureExtension(const std::optional<QString>& signature)
{
    if (!signature)
        return std::nullopt;
    for (const Row& row : rows()) {
        if (*signature == QLatin1String(row.name))
            return QString::fromLatin1(row.extension);
    }
    return std::nullopt;
}

bool extensionMatchesSignature(const QString& name, const std::optional<QString>& signature)
{
    const auto expected = signatureExtension(signature);
    if (!expected)
        return false;
    const QString last = name.section(QLatin1Char('/'), -1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // The extension is lowered before comparing, so "A.PNG" agrees with PNG. A name without a dot
    // gives an empty extension, which equals no table entry.
    const QString extension = dot < 0 ? QString() : last.mid(dot + 1).toLower();
    // One container signature covers several file types, so the table's single extension stands
    // for a group here and in the RIFF case below.
    if (*expected == QLatin1String("mp4"))
        return extension == QLatin1String("mp4") || extension == QLatin1String("mov") || extension == QLatin1String("m4v");
    if (*expected == QLatin1String("wav"))
        return extension == QLatin1String("wav") || extension == QLatin1String("avi");
    if (extension == *expected)
        return true;
    // Office documents and Android packages are ZIP archives, so their first bytes cannot tell
    // them from a plain zip.
    if (*expected == QLatin1String("zip"))
        return extension == QLatin1String("docx") || extension == QLatin1String("xlsx") ||
               extension == QLatin1String("pptx") || extension == QLatin1String("apk");
    return false;
}

bool validatesContent(const std::optional<QString>& signature, const QByteArray& data, bool containsEntireFile)
{
    // A partial read would lack the end of the image, so it is never reported as validated, even
    // if its start is sound.
    if (!containsEntireFile)
        return false;
    const auto format = validatedFormat(signature);
    return format && platform::ImageIntegrity::check(*format, data).intact;
}

std::optional<platform::ImageIntegrity::Format> validatedFormat(const std::optional<QString>& signature)
{
    using Format = platform::ImageIntegrity::Format;
    if (!signature)
        return std::nullopt;
    if (*signature == QLatin1String("JPEG"))
        return Format::jpeg;
    if (*signature == QLatin1String("PNG"))
        return Format::png;
    if (*signature == QLatin1String("GIF"))
        return Format::gif;
    return std::nullopt;
}

bool hasValidatableKind(const QString& name, const std::optional<QString>& signature)
{
    if (validatedFormat(signature))
        return true;
    // The name alone is enough: "photo.png" counts even when its bytes gave no signature.
    for (const char* image : {"JPEG", "PNG", "GIF"}) {
        if (extensionMatchesSignature(name, QString::fromLatin1(image)))
            return true;
    }
    return false;
}

QString safeRecoveredName(const QString& name, const std::optional<QString>& signature, quint32 cluster)
{
    const QString cleaned = RecoveryOutput::safeFilename(name);
    // Any other cleaned name is kept as it is. For the bare mark, cluster 120 with a JPEG
    // signature gives "Recovered-120.jpg"; with no signature the extension is left out.
    if (cleaned != QLatin1String("_."))
        return cleaned;
    const auto extension = signatureExtension(signature);
    QString result = QStringLiteral("Recovered-%1").arg(cluster);
    if (extension)
        result += QLatin1Char('.') + *extension;
    return result;
}

} // namespace sorvane::FileSignatures
