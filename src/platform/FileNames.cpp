#include "platform/FileNames.h"

#include <QByteArrayView>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace sorvane::platform::FileNames {

namespace {

constexpr char16_t firstKeptByte = 0xDC80;
constexpr char16_t lastKeptByte = 0xDCFF;

// The length of the valid UTF-8 sequence at `at`, or 0 when there is none.
qsizetype validSequence(const uchar* data, qsizetype size, qsizetype at)
{
    const uchar lead = data[at];
    int length = 0;
    char32_t minimum = 0;
    char32_t value = 0;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > size)
        return 0;
    for (int i = 1; i < length; ++i) {
        const uchar next = data[at + i];
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

// A kept byte is a low surrogate with no high one before it.
bool isKeptByteAt(const QString& text, qsizetype i)
{
    const char16_t c = text.at(i).unicode();
    return c >= firstKeptByte && c <= lastKeptByte && !(i > 0 && text.at(i - 1).isHighSurrogate());
}

} // namespace

QString decode(QByteArrayView bytes)
{
    // Valid UTF-8 is decoded and checked in one pass: Qt marks each byte that
    // is not part of it with U+FFFD. Only a name holding U+FFFD (kept bytes or
    // the character itself) is walked again. Exe links are decoded this way
    // for every process at every listing.
    const QString valid = QString::fromUtf8(bytes);
    if (!QStringView(valid).contains(QChar::ReplacementCharacter))
        return valid;
    if (bytes.isValidUtf8())
        return valid;
    const auto* data = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype size = bytes.size();
    QString text;
    text.reserve(size);
    qsizetype runStart = 0;
    qsizetype at = 0;
    while (at < size) {
        const qsizetype length = validSequence(data, size, at);
        if (length > 0) {
            at += length;
            continue;
        }
        text += QString::fromUtf8(bytes.data() + runStart, at - runStart);
        text += QChar(char16_t(0xDC00 + data[at]));
        runStart = ++at;
    }
    text += QString::fromUtf8(bytes.data() + runStart, size - runStart);
    return text;
}

QByteArray encode(const QString& path)
{
    QByteArray bytes;
    bytes.reserve(path.size());
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (!isKeptByteAt(path, i))
            continue;
        bytes += QStringView(path).sliced(runStart, i - runStart).toUtf8();
        bytes += char(path.at(i).unicode() - 0xDC00);
        runStart = i + 1;
    }
    bytes += QStringView(path).sliced(runStart).toUtf8();
    return bytes;
}

QString canonical(const QString& path)
{
    if (path.isEmpty())
        return {};
    char* resolved = ::realpath(encode(path).constData(), nullptr);
    if (!resolved)
        return {};
    const QString text = decode(QByteArrayView(resolved));
    std::free(resolved);
    return text;
}

QString shown(const QString& path)
{
    QString text = path;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isKeptByteAt(path, i))
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

bool readsAsText(const QString& path)
{
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (isKeptByteAt(path, i))
            return false;
    }
    return true;
}

bool makePath(const QString& path, unsigned mode)
{
    const QByteArray native = encode(path);
    if (native.isEmpty())
        return false;
    struct stat st {};
    if (::stat(native.constData(), &st) == 0) {
        errno = S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
        return S_ISDIR(st.st_mode);
    }
    // Each folder from the top down; one made meanwhile by someone else is fine.
    for (qsizetype slash = native.indexOf('/', 1); ; slash = native.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? native : native.left(slash);
        if (!part.endsWith('/') && ::mkdir(part.constData(), mode_t(mode)) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            break;
    }
    if (::stat(native.constData(), &st) != 0)
        return false;
    errno = S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    return S_ISDIR(st.st_mode);
}

} // namespace sorvane::platform::FileNames
