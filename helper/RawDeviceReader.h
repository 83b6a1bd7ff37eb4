#pragma once

#include "helperprotocol/HelperProtocol.h"

#include <QString>
#include <optional>
#include <stdexcept>

namespace sorvane::helperd {

// Domain of raw-device errors; also the label of the oldest helper generation.
inline const QString rawRecoveryErrorDomain = QStringLiteral("app.sorvane.Keldrith");
// Domain of the daemon's own refusals (the client reads only their text).
inline const QString helperErrorDomain = QStringLiteral("app.sorvane.KeldrithV5.HelperError");

// A refusal or failure of the daemon's own, described by its text.
class HelperError : public std::runtime_error {
public:
    explicit HelperError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const { return m_text; }
    SVHelperError toWire() const { return {helperErrorDomain, 1, m_text, {}}; }

private:
    QString m_text;
};

// The daemon will not serve this device at all (kept with its own text).
class DeviceRefusal : public HelperError {
public:
    using HelperError::HelperError;
};

// A raw-device error, carrying the POSIX code, the failed step and the device path.
class RawDeviceError : public std::runtime_error {
public:
    explicit RawDeviceError(SVHelperError error)
        : std::runtime_error(error.description.toStdString()), m_error(std::move(error)) {}
    const SVHelperError& wire() const { return m_error; }

private:
    SVHelperError m_error;
};

SVHelperError rawDeviceError(const QString& operation, const QString& path, int code);

namespace RawDeviceReader {

inline constexpr qint64 sectorSize = 512;
inline constexpr qint64 maximumLength = 64 * 1024 * 1024;

// Exactly `length` bytes at `offset`, read with one sector-aligned positioned
// read. `deviceSize`, when known, bounds the range: a range past the end is a
// short read. Throws RawDeviceError or HelperError.
QByteArray read(const QString& path, qint64 offset, qint64 length, std::optional<qint64> deviceSize = std::nullopt);

} // namespace RawDeviceReader
} // namespace sorvane::helperd
