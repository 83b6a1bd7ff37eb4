#pragma once

#include "core/CleanupCandidate.h"

#include <QPoint>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace sorvane {

class ElidedLabel;

// One candidate of a removal review: a checkbox, a summary (file name, kind and
// status, what removing it means, size) and details that open on request (where
// it lies, why it belongs to the application, notes). The row holds no
// selection: its owner says whether the candidate is checked and may be
// checked, and answers onChange.
class RemovalReviewRow : public QWidget {
    Q_OBJECT
public:
    RemovalReviewRow(const CleanupCandidate& candidate, bool isSelected, bool canSelect, const QString& language,
                     std::function<void(bool)> onChange, QWidget* parent = nullptr);

    // New inputs for the same row (the owner's redraw); the open state stays.
    void setValues(const CleanupCandidate& candidate, bool isSelected, bool canSelect, const QString& language);
    void setOnChange(std::function<void(bool)> onChange) { m_onChange = std::move(onChange); }

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    const CleanupCandidate& candidate() const { return m_candidate; }
    bool isSelected() const { return m_isSelected; }
    bool canSelect() const { return m_canSelect; }
    QCheckBox* checkbox() const { return m_check; }
    QToolButton* disclosure() const { return m_disclosure; }

    // The texts the row shows, for its owner and for tests.
    static QString explanation(const CleanupCandidate& candidate, bool canSelect, const QString& language);
    static QString userImpact(CleanupCandidate::Kind kind, const QString& language);
    static QString impactLine(const CleanupCandidate& candidate, bool canSelect, const QString& language);
    static QString kindText(const CleanupCandidate& candidate, bool canSelect, const QString& language);
    // Empty when no status mark is shown.
    static QString statusText(const CleanupCandidate& candidate, bool canSelect, const QString& language);
    static QString whyText(const CleanupCandidate& candidate, bool canSelect, const QString& language);
    static bool showsNotes(const CleanupCandidate& candidate, bool canSelect);
    QString fileName() const { return fileName(m_candidate); }
    static QString fileName(const CleanupCandidate& candidate);
    // The stretch of the file name [x, y) kept in view when the name is cut: what
    // tells it from the other rows' names.
    void setFileNameKept(QPoint part);
    QString impactText() const;
    QStringList detailTitles() const;

signals:
    void expandedChanged(bool expanded);

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuildTexts();
    void rebuildDetails();

    CleanupCandidate m_candidate;
    bool m_isSelected;
    bool m_canSelect;
    QString m_language;
    std::function<void(bool)> m_onChange;
    bool m_expanded = false;

    QCheckBox* m_check;
    QToolButton* m_disclosure;
    ElidedLabel* m_fileName;
    QLabel* m_kind;
    QLabel* m_lockIcon;
    QLabel* m_status;
    QLabel* m_impact;
    QLabel* m_size;
    QWidget* m_details;
    QVBoxLayout* m_detailsLayout;
};

} // namespace sorvane
