#pragma once

#include "core/AppInfo.h"
#include "shell/ThemedWidget.h"

class QLabel;

namespace sorvane {

class AppModel;
class ElidedLabel;
class RemovalAppIcon;

// One row of the disk-usage list of applications: icon, name, size on disk and a
// protected or running badge; the selected row adds a chevron, an accent bar, a
// card and its outline. The screen reacts to clicked() by selecting the row's
// application.
class RemovalAppRow : public shell::ThemedWidget {
    Q_OBJECT

public:
    RemovalAppRow(AppModel& model, const AppInfo& app, bool isSelected, QWidget* parent = nullptr);

    const AppInfo& app() const { return m_app; }
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);
    // The desktop's increased-contrast setting, which Linux does not publish:
    // the screen passes it on.
    void setIncreasedContrast(bool increased);
    bool increasedContrast() const { return m_increasedContrast; }

    // Width of the selected row's outline: 2 with increased contrast, else 0.7.
    qreal borderWidth() const;
    QString nameText() const;
    // The size followed by the badge, as read aloud.
    QString detailText() const;
    bool chevronShown() const;
    bool accentBarShown() const { return m_isSelected; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void refreshColors() override;

private:
    void refreshTexts();

    AppModel& m_model;
    AppInfo m_app;
    bool m_isSelected;
    bool m_increasedContrast = false;
    RemovalAppIcon* m_icon;
    ElidedLabel* m_name;
    ElidedLabel* m_size;
    QLabel* m_lock;
    ElidedLabel* m_badge;
    QLabel* m_chevron;
};

} // namespace sorvane
