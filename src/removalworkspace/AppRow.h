#pragma once

#include "core/AppInfo.h"
#include "shell/ThemedWidget.h"

#include <QPointer>

class QLabel;

namespace sorvane {

class AppModel;
class RemovalAppIcon;

// A compact row of one application with a figure the caller chose at its right
// (the overview's disk and memory panels): icon, name, status word, figure and
// the installer count. A protected application is drawn dimmed. Its texts follow
// the interface language; it has no background, action or selection.
class AppRow : public shell::ThemedWidget {
    Q_OBJECT
public:
    AppRow(AppModel& model, const AppInfo& app, const QString& metric, QWidget* parent = nullptr);

    const AppInfo& app() const { return m_app; }
    QString metric() const { return m_metric; }
    QString nameText() const;
    QString statusText() const;
    // Empty when the application has no installer.
    QString installerText() const;
    // 0.58 for a protected application, else 1.
    qreal rowOpacity() const;
    bool showsIcon() const { return m_icon != nullptr; }

protected:
    void refreshColors() override;

private:
    void refreshTexts();

    QPointer<AppModel> m_model;
    AppInfo m_app;
    QString m_metric;
    RemovalAppIcon* m_icon = nullptr;
    QLabel* m_name;
    QLabel* m_status;
    QLabel* m_metricLabel;
    QLabel* m_installers = nullptr;
};

} // namespace sorvane
