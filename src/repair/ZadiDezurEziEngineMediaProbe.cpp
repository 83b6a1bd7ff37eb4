/*
 * Reads the structure of a media file in two independent ways. The first walks the top-level atoms
 * of an MP4 or MOV by their headers, and a second function picks up where that walk ended to see
 * whether an atom runs past the end of the file. The other way runs ffprobe and turns its JSON
 * into a MediaProbe, whose methods convert the text values to numbers on demand. Failures come
 * back as an empty list or no value.
 */
#include "repair/ZadiDezurEziEngine.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

namespace sorvane::ZadiDezurEziEngine {

namespace {

// Bounds the work on files with very many tiny atoms. cutTopLevelAtom also uses it to tell a walk
// that hit this limit from one that stopped at a bad atom.
constexpr int maximumAtoms = 80;

// An optional text member: absent or null gives none; any other type fails.
bool optionalText(const QJsonObject& object, const QString& key, std::optional<QString>& into)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    into = value.toString();
    return true;
}

// "120" gives 120; "N/A", a negative number or one too large for 64 bits gives none.
std::optional<qint64> countIn(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    return value;
}

} // namespace

// Hops from header to header without reading payloads: a 32-byte atom at offset 0 puts the next
// header at 32. Stops at the first atom that does not fit and returns those before it.
QList<MediaAtom> parseTopLevelAtoms(const QString& url)
{
    QList<MediaAtom> atoms;
    QFile file(url);
    if (!QFileInfo(url).isFile() || !file.open(QIODevice::ReadOnly))
        return atoms;
    // Atom ends are checked against the logical length, not the allocated size.
    const quint64 fileSize = quint64(qMax<qint64>(file.size(), 0));
    quint64 offset = 0;
    while (offset + 8 <= fileSize && atoms.size() < maximumAtoms) {
        if (!file.seek(qint64(offset)))
            break;
        // Sixteen bytes cover the long header form. Near the end of the file fewer may come back,
        // and 8 are enough for the short form.
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            break;
        const quint32 size32 = qFromBigEndian<quint32>(header.constData());
        const QByteArray typeBytes = header.mid(4, 4);
        bool ascii = true;
        for (const char c : typeBytes)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        const QString type = ascii ? QString::fromLatin1(typeBytes) : QStringLiteral("????");
        quint64 atomSize = 0;
        quint64 headerSize = 8;
        // A size of 1 means that the real size follows as 64 bits, and 0 means that the atom runs
        // to the end of the file. A 1 without room for the long size stays 1 and fails the test
        // below.
        if (size32 == 1 && header.size() >= 16) {
            atomSize = qFromBigEndian<quint64>(header.constData() + 8);
            headerSize = 16;
        } else {
            atomSize = size32 == 0 ? fileSize - offset : size32;
        }
        // Compares with the bytes left instead of adding offset and size, since a huge 64-bit size
        // could wrap the sum. Requiring at least the header size also makes the offset grow on
        // each round.
        if (atomSize < headerSize || atomSize > fileSize - offset)
            break;
        atoms.append(MediaAtom{type, offset, atomSize});
        offset += atomSize;
    }
    return atoms;
}

// Expects the list that parseTopLevelAtoms gave for the same file. The returned size is the
// declared one and so reaches past the end of the file.
std::optional<MediaAtom> cutTopLevelAtom(const QString& url, const QList<MediaAtom>& atoms)
{
    QFile file(url);
    if (atoms.size() >= maximumAtoms || !QFileInfo(url).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const quint64 fileSize = quint64(qMax<qint64>(file.size(), 0));
    const quint64 offset = atoms.isEmpty() ? 0 : atoms.constLast().offset + atoms.constLast().size;
    if (offset + 8 > fileSize || !file.seek(qint64(offset)))
        return std::nullopt;
    const QByteArray header = file.read(16);
    if (header.size() < 8)
        return std::nullopt;
    // Only a printable type is taken for an atom; anything else is not one.
    for (const char c : header.mid(4, 4)) {
        if (c < 0x20 || c > 0x7e)
            return std::nullopt;
    }
    const quint32 size32 = qFromBigEndian<quint32>(header.constData());
    quint64 declared = size32;
    if (size32 == 1 && header.size() >= 16)
        declared = qFromBigEndian<quint64>(header.constData() + 8);
    // Size 0 runs to the end by definition and cannot be cut. In a 10,000-byte file, an atom at
    // 2,000 that declares 50,000 has 8,000 bytes left and counts as cut.
    if (size32 == 0 || declared < 8 || declared <= fileSize - offset)
        return std::nullopt;
    return MediaAtom{QString::fromLatin1(header.mid(4, 4)), offset, declared};
}

std::optional<double> MediaProbe::duration() const
{
    if (!format || !format->duration)
        return std::nullopt;
    bool ok = false;
    const double value = format->duration->toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// Has a value only when mediaProbe was called with countPackets, as ffprobe is not asked for this
// entry otherwise.
std::optional<qint64> MediaProbe::Stream::readPacketCount() const
{
    return countIn(readPackets);
}

std::optional<qint64> MediaProbe::Stream::declaredFrameCount() const
{
    return countIn(declaredFrames);
}

// Keeps the file's stream order and drops other kinds, such as subtitles, and streams without a
// type.
QList<MediaProbe::Stream> MediaProbe::playableStreams() const
{
    QList<Stream> playable;
    for (const Stream& stream : streams) {
        if (stream.codecType == QStringLiteral("video") || stream.codecType == QStringLiteral("audio"))
            playable.append(stream);
    }
    return playable;
}

// Strict about types: one member of the wrong type rejects the whole probe instead of giving a
// partial one. The streams array is required, while format may be absent or null.
std::optional<MediaProbe> MediaProbe::decode(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue streams = root.value(QStringLiteral("streams"));
    if (!streams.isArray())
        return std::nullopt;
    MediaProbe probe;
    for (const QJsonValue& value : streams.toArray()) {
        if (!value.isObject())
            return std::nullopt;
        Stream stream;
        if (!optionalText(value.toObject(), QStringLiteral("codec_type"), stream.codecType)
            || !optionalText(value.toObject(), QStringLiteral("codec_name"), stream.codecName)
            || !optionalText(value.toObject(), QStringLiteral("nb_read_packets"), stream.readPackets)
            || !optionalText(value.toObject(), QStringLiteral("nb_frames"), stream.declaredFrames))
            return std::nullopt;
        probe.streams.append(stream);
    }
    const QJsonValue format = root.value(QStringLiteral("format"));
    if (format.isObject()) {
        Format decoded;
        if (!optionalText(format.toObject(), QStringLiteral("duration"), decoded.duration))
            return std::nullopt;
        probe.format = decoded;
    } else if (!format.isUndefined() && !format.isNull()) {
        return std::nullopt;
    }
    return probe;
}

std::optional<MediaProbe> mediaProbe(const QString& url, bool countPackets)
{
    const auto ffprobe = CommandRunner::firstExecutable(QStringLiteral("ffprobe"));
    if (!ffprobe)
        return std::nullopt;
    QStringList arguments = {QStringLiteral("-v"), QStringLiteral("error")};
    if (countPackets)
        arguments.append(QStringLiteral("-count_packets"));
    // The absolute path cannot begin with a dash, so ffprobe does not take a file name for an
    // option.
    arguments += {QStringLiteral("-show_entries"),
                  countPackets ? QStringLiteral("format=duration:stream=codec_type,codec_name,nb_read_packets,nb_frames")
                               : QStringLiteral("format=duration:stream=codec_type,codec_name"),
                  QStringLiteral("-of"), QStringLiteral("json"), QFileInfo(url).absoluteFilePath()};
    // Without counting, the run is held to 120 seconds at most. No cancellation token is passed,
    // and a SorvaneError from the run becomes no value, so callers see one kind of failure.
    try {
        // Counting reads the whole file, as the remux itself does.
        const CommandOutput run = CommandRunner::run(*ffprobe, arguments, std::nullopt, std::nullopt, nullptr,
                                                     countPackets ? commandTimeout(url) : qMin(120.0, commandTimeout(url)));
        if (run.status != 0)
            return std::nullopt;
        return MediaProbe::decode(run.stdout.toUtf8());
    } catch (const SorvaneError&) {
        return std::nullopt;
    }
}

} // namespace sorvane::ZadiDezurEziEngine
