#pragma once

#include "recovery/FATDeletedRecoveryEngine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// The fuzz input as the start of a device: zeros after it up to a fixed size,
// so a crafted boot sector can describe a volume far larger than the input.
class FuzzReader : public sorvane::FATDeletedRecoveryEngine::RawReader {
public:
    static constexpr qint64 deviceBytes = 64 * 1024 * 1024;

    FuzzReader(const uint8_t* data, size_t size) : m_data(data), m_size(qint64(size)) {}

    QByteArray read(qint64 offset, qint64 length) override
    {
        if (offset < 0 || length <= 0 || offset > deviceBytes || length > deviceBytes - offset)
            throw sorvane::FATDeletedRecoveryEngine::RecoveryError::unavailableSource(QStringLiteral("past the end"));
        QByteArray out(length, '\0');
        if (offset < m_size) {
            const qint64 count = std::min(length, m_size - offset);
            std::memcpy(out.data(), m_data + offset, size_t(count));
        }
        return out;
    }

private:
    const uint8_t* m_data;
    qint64 m_size;
};

// Runs one deleted-entry scan over the input; refusals are expected outcomes.
template <typename Scan>
int scanFuzzInput(const uint8_t* data, size_t size, Scan scan)
{
    FuzzReader reader(data, size);
    try {
        scan(reader, QStringLiteral("fuzz"), nullptr, sorvane::FATDeletedRecoveryEngine::Progress());
    } catch (const sorvane::SorvaneError&) {
    }
    return 0;
}
