#pragma once

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "shell/SorvaneMenus.h"

namespace sorvane {

// The application's one window. Built on the first show() around the content
// the factory makes; every show() fits it into the visible area of its screen
// and brings it to the front. Its frame is kept in the settings under
// "SorvaneMainWindow" as the user moves and resizes it.
class SorvaneMainWindowController : public QObject {
    Q_OBJECT
public:
    using ContentFactory = std::function<QWidget*()>;

    SorvaneMainWindowController(ContentFactory content, SorvaneMenus::Target menus, QObject* parent = nullptr);
    ~SorvaneMainWindowController() override;

    void show();
    // Nothing before the first show().
    QMainWindow* window() const { return m_window; }
    // Tests fit the window into an area of their own instead of the screen's.
    void setVisibleAreaForTesting(QRectF area) { m_testArea = area; }

private:
    void build();
    void fitWindowToVisibleScreen();

    ContentFactory m_content;
    SorvaneMenus::Target m_menus;
    QPointer<QMainWindow> m_window;
    std::optional<QRectF> m_testArea;
};

} // namespace sorvane
