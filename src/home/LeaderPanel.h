#pragma once

#include "core/AppInfo.h"
#include "uninstall/UninstallStyle.h"

#include <QList>

namespace sorvane {

class AppModel;
class AppRow;

// A ranked panel of the overview: its title above one row per application, in
// the given order, each showing the figure `metric` selects; a divider under
// every row but the last. No rows leaves the title alone.
class LeaderPanel : public uninstall::Card {
    Q_OBJECT
public:
    using Metric = QString (AppInfo::*)() const;

    LeaderPanel(AppModel& model, const QString& title, const QList<AppInfo>& apps, Metric metric,
                QWidget* parent = nullptr);

    QString title() const { return m_title; }
    const QList<AppRow*>& rows() const { return m_rows; }
    int dividerCount() const { return m_dividers; }

private:
    QString m_title;
    QList<AppRow*> m_rows;
    int m_dividers = 0;
};

} // namespace sorvane
