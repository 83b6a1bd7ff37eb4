#pragma once

#include <QString>

#include <optional>

namespace sorvane {

// The state of one target of an application connection profile.
struct AppConnectionProbe {
    struct State {
        enum class Case { connected, idle, checking, dnsFailed, timedOut, failed };

        Case kind = Case::idle;
        // Only for connected: the HTTP status code when the answer was an HTTP
        // response.
        std::optional<qint64> statusCode;

        static State connected(std::optional<qint64> statusCode) { return {Case::connected, statusCode}; }
        static State idle() { return {Case::idle, {}}; }
        static State checking() { return {Case::checking, {}}; }
        static State dnsFailed() { return {Case::dnsFailed, {}}; }
        static State timedOut() { return {Case::timedOut, {}}; }
        static State failed() { return {Case::failed, {}}; }

        bool operator==(const State& other) const
        {
            return kind == other.kind && (kind != Case::connected || statusCode == other.statusCode);
        }
    };

    QString id;
    QString title;
    QString host;
    State state;

    bool operator==(const AppConnectionProbe&) const = default;
};

} // namespace sorvane
