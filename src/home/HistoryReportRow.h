#pragma once

#include "core/CleanupReport.h"
#include "shell/ThemedWidget.h"

class QLabel;
class QToolButton;

namespace sorvane {

namespace shell { class SelectableText; }
namespace uninstall { class MirelBadge; }

// One report of the cleanup history: name, status badge, recovered space, date,
// and a folded group listing what was moved and what failed. It keeps its
// folded state while it exists; a change of language only changes its texts.
class HistoryReportRow : public shell::ThemedWidget {
    Q_OBJECT
public:
    HistoryReportRow(const CleanupReport& report, const QString& language, QWidget* parent = nullptr);

    const CleanupReport& report() const { return m_report; }
    void setLanguage(const QString& language);

    bool isExpanded() const;
    void setExpanded(bool expanded);

    QString nameText() const;
    QString statusText() const;
    QString dateText() const;
    QString disclosureText() const;
    QString movedLine() const;
    QString failedLine() const;
    // Teal without failures, the system orange with them.
    QColor statusTint() const;
    QToolButton* disclosureButton() const { return m_disclosure; }

    // "3 moved, 1 failed" / "已移动 3 项，失败 1 项".
    static QString countsText(const CleanupReport& report, const QString& language);

protected:
    void refreshColors() override;

private:
    class StatusBadge;

    CleanupReport m_report;
    QString m_language;
    QLabel* m_name = nullptr;
    StatusBadge* m_status = nullptr;
    QLabel* m_recovered = nullptr;
    QLabel* m_date = nullptr;
    bool m_expanded = false;
    QToolButton* m_disclosure = nullptr;
    QWidget* m_details = nullptr;
    shell::SelectableText* m_moved = nullptr;
    shell::SelectableText* m_failed = nullptr;
};

} // namespace sorvane
