#pragma once

#include "core/AppInfo.h"
#include "uninstall/DirectMetricTile.h"
#include "uninstall/DirectSafetyLine.h"

#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;

namespace sorvane {

// A card that sums up one application (what a removal frees, last use, memory,
// status) with an analyse and a review action; the host decides what they do.
class DirectUninstallPanel : public QWidget {
    Q_OBJECT
public:
    DirectUninstallPanel(std::optional<AppInfo> app, bool isWorking, int defaultCandidateCount, const QString& language,
                         std::function<void(AppInfo)> onUninstall, std::function<void(AppInfo)> onDetails,
                         QWidget* parent = nullptr);

    QString title() const;
    QString removableBytesText() const;
    QString primaryTitle() const;
    QString detailCopy() const;
    QPushButton* analyzeButton() const { return m_analyze; }
    QPushButton* reviewButton() const { return m_review; }
    QStringList safetyLines() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString pair(const QString& english, const QString& chinese) const;
    QWidget* detailRow(const QString& label, const QString& value);

    std::optional<AppInfo> m_app;
    bool m_isWorking;
    int m_defaultCandidateCount;
    QString m_language;
    QPushButton* m_analyze = nullptr;
    QPushButton* m_review = nullptr;
};

} // namespace sorvane
