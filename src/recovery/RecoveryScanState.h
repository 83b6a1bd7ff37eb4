/*
 * A small value pairing a lane's state with its failure message; the factories leave the message
 * empty for every state but failed.
 */
#pragma once

#include "core/AdaptiveColor.h"

#include <QString>

namespace sorvane {

// The state of one recovery lane (readable files, deleted files).
struct RecoveryScanState {
    enum class Case { idle, scanning, exporting, completed, failed };

    Case kind = Case::idle;
    QString message; // only for failed

    static RecoveryScanState idle() { return {Case::idle, {}}; }
    static RecoveryScanState scanning() { return {Case::scanning, {}}; }
    static RecoveryScanState exporting() { return {Case::exporting, {}}; }
    static RecoveryScanState completed() { return {Case::completed, {}}; }
    static RecoveryScanState failed(const QString& message) { return {Case::failed, message}; }

    QString label() const;
    AdaptiveColor tint() const;
    bool isFailure() const { return kind == Case::failed; }

    bool operator==(const RecoveryScanState& other) const
    {
        // The message counts only between two failures: failed("a") and failed("b") differ, while
        // two idle values are equal whatever message they carry.
        return kind == other.kind && (kind != Case::failed || message == other.message);
    }
};

} // namespace sorvane
