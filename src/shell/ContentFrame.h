#pragma once

#include "core/SidebarItem.h"
#include "shell/ContentToolbar.h"
#include "shell/DetailRouter.h"

#include <QWidget>
#include <optional>

namespace sorvane {

class SidebarView;

// The window's two columns: the sidebar, and the toolbar over the detail router. It keeps no
// selection of its own: the owner of the navigation state answers
// itemChosen() with showSelection().
class ContentFrame : public QWidget {
    Q_OBJECT
public:
    ContentFrame(const QString& language, DetailRouter::ScreenFactory screens, QWidget* parent = nullptr);

    void showSelection(std::optional<SidebarItem> item);
    // The sidebar and toolbar follow; each screen follows the language itself.
    void setLanguage(const QString& language);
    SidebarView* sidebar() const { return m_sidebar; }
    ContentToolbar* toolbar() const { return m_toolbar; }
    DetailRouter* router() const { return m_router; }

signals:
    void itemChosen(SidebarItem item);
    void productHeaderClicked();

private:
    void fitSidebarWidth();

    SidebarView* m_sidebar;
    ContentToolbar* m_toolbar;
    DetailRouter* m_router;
};

} // namespace sorvane
