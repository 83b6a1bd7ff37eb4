#include "shell/SorvaneMainWindowController.h"

#include "shell/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QWindow>

namespace sorvane {

namespace {

// Writes the frame to the settings whenever the user moves or resizes the window.
class FrameAutosaver : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            auto* window = static_cast<QWidget*>(watched);
            if (window->isVisible())
                QSettings().setValue(WindowPlacement::autosaveName, window->geometry());
        }
        return false;
    }
};

std::optional<QRectF> screenArea(const QScreen* screen)
{
    if (!screen)
        return std::nullopt;
    return QRectF(screen->availableGeometry());
}

// The window's minimum, and its content's: the same, except where a small
// screen cut the window's, when the content gives the menu bar its room
// instead of running out of the window at the bottom.
void setMinimum(QMainWindow* window, const QSize& minimum)
{
    window->setMinimumSize(minimum);
    QWidget* content = window->centralWidget();
    if (!content)
        return;
    QSize forContent = minimum;
    if (minimum.height() < WindowPlacement::minimumSize.height() && window->menuBar() && !window->menuBar()->isNativeMenuBar())
        forContent.rheight() -= window->menuBar()->sizeHint().height();
    content->setMinimumSize(forContent);
}

} // namespace

SorvaneMainWindowController::SorvaneMainWindowController(ContentFactory content, SorvaneMenus::Target menus, QObject* parent)
    : QObject(parent), m_content(std::move(content)), m_menus(std::move(menus))
{
}

SorvaneMainWindowController::~SorvaneMainWindowController()
{
    delete m_window;
}

void SorvaneMainWindowController::build()
{
    auto* window = new QMainWindow;
    window->setWindowTitle(QStringLiteral("Sorvane"));
    window->setObjectName(WindowPlacement::autosaveName);
    const QRectF area = m_testArea ? *m_testArea
                                   : WindowPlacement::chooseVisibleArea(std::nullopt, screenArea(QGuiApplication::primaryScreen()), {});
    const QSize minimum = WindowPlacement::minimumSizeFor(area).toSize();
    window->resize(WindowPlacement::initialContentSize.toSize().boundedTo(
        area.isEmpty() ? WindowPlacement::initialContentSize.toSize() : (area.size() - QSizeF(36, 36)).toSize())
                       .expandedTo(minimum));
    QWidget* content = m_content ? m_content() : new QWidget;
    window->setCentralWidget(content);
    window->setMenuBar(SorvaneMenus::build(m_menus, window));
    setMinimum(window, minimum);
    // Closing hides the window; the application quits when its last window closes.
    window->setAttribute(Qt::WA_DeleteOnClose, false);

    const QVariant saved = QSettings().value(WindowPlacement::autosaveName);
    if (const auto frame = WindowPlacement::usableSavedFrame(saved.toRectF()))
        window->resize(frame->size().toSize());
    if (!area.isEmpty())
        window->setGeometry(WindowPlacement::centred(window->size(), area).toRect());
    window->installEventFilter(new FrameAutosaver(window));
    m_window = window;
}

void SorvaneMainWindowController::show()
{
    if (!m_window)
        build();
    fitWindowToVisibleScreen();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void SorvaneMainWindowController::fitWindowToVisibleScreen()
{
    if (!m_window)
        return;
    QList<QRectF> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << QRectF(screen->availableGeometry());
    const QScreen* own = m_window->windowHandle() ? m_window->windowHandle()->screen() : nullptr;
    const QRectF visible = m_testArea ? *m_testArea
                                      : WindowPlacement::chooseVisibleArea(screenArea(own), screenArea(QGuiApplication::primaryScreen()), screens);
    // The screen may have changed (or its scale): the minimum follows it.
    const QSize minimumClient = WindowPlacement::minimumSizeFor(visible).toSize();
    if (m_window->minimumSize() != minimumClient)
        setMinimum(m_window, minimumClient);
    // Placement works on the outer frame; the window is sized by its client area.
    const QRect frame = m_window->frameGeometry();
    const QRect client = m_window->geometry();
    const QMargins decoration(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                              frame.bottom() - client.bottom());
    const QSizeF minimum = QSizeF(m_window->minimumSize()) + QSizeF(decoration.left() + decoration.right(),
                                                                    decoration.top() + decoration.bottom());
    const auto fitted = WindowPlacement::fittedFrame(QRectF(frame), minimum, visible);
    if (!fitted)
        return;
    // Sized by its client area and placed by its outer frame, as the window
    // manager reads them; a frame that already fits is left alone, since
    // setting it again through a decorated window moves it by the decoration.
    const QRect target = fitted->toRect();
    if (target.size() != frame.size())
        m_window->resize(target.marginsRemoved(decoration).size());
    if (target.topLeft() != frame.topLeft())
        m_window->move(target.topLeft());
    m_window->update();
}

} // namespace sorvane
