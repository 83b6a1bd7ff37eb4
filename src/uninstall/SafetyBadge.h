#pragma once

#include "core/CleanupCandidate.h"

#include <QWidget>

namespace sorvane {

// A capsule naming one safety level: its symbol and title in the level's tint,
// on the tint at 0.1 opacity. The summary chip puts a count before the title
// and pads more.
class SafetyCapsule : public QWidget {
    Q_OBJECT
public:
    SafetyCapsule(CleanupCandidate::SafetyLevel level, const QString& text, QSize padding, QWidget* parent = nullptr);
    CleanupCandidate::SafetyLevel level() const { return m_level; }
    QString text() const { return m_text; }
    QString systemImage() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    CleanupCandidate::SafetyLevel m_level;
    QString m_text;
    QSize m_padding;
};

// The badge of one safety level.
class SafetyBadge : public SafetyCapsule {
    Q_OBJECT
public:
    SafetyBadge(CleanupCandidate::SafetyLevel level, const QString& language, QWidget* parent = nullptr);
};

// How many candidates have one safety level.
class SafetySummaryChip : public SafetyCapsule {
    Q_OBJECT
public:
    SafetySummaryChip(CleanupCandidate::SafetyLevel level, int count, const QString& language, QWidget* parent = nullptr);
};

} // namespace sorvane
