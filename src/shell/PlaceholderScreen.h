#pragma once

#include "core/SidebarItem.h"

#include <QWidget>

namespace sorvane {

// Stands for a screen that this build does not have yet: it names the screen.
class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    PlaceholderScreen(SidebarItem item, const QString& language, QWidget* parent = nullptr);
    SidebarItem item() const { return m_item; }
    void setLanguage(const QString& language);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SidebarItem m_item;
    QWidget* m_content = nullptr;
};

} // namespace sorvane
