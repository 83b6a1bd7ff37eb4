#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QMessageBox;
class QAbstractButton;

namespace sorvane::platform {

// Modal alerts with the shape the application's confirmations need: a style, a
// message, an informative text and buttons with their key equivalents. Shown as a
// QMessageBox; tests substitute the presenter and never see a window.
namespace AlertPanel {

enum class Style { informational, warning, critical };

inline const QString returnKey = QStringLiteral("\r");
inline const QString escapeKey = QStringLiteral("\x1b");

struct Button {
    QString title;
    // returnKey: the default button; escapeKey: the Escape key presses it;
    // empty: no key presses it (Return then triggers no button at all).
    QString keyEquivalent;
};

struct Alert {
    Style style = Style::warning;
    QString messageText;
    QString informativeText;
    QList<Button> buttons;
};

// The desktop's own "OK" as the default button, in the language of Qt's texts,
// which follows the application's (a text of its own would stay English).
Button okButton();

// The response of the first button; the n-th button answers firstButtonReturn + n.
inline constexpr int firstButtonReturn = 1000;
inline constexpr int noResponse = -1;

// Shows the alert modally on the GUI thread (hopping there and waiting when called
// from another thread) and returns the pressed button's response, noResponse when
// the alert was closed otherwise or no GUI application exists.
int runModal(const Alert& alert);

// The message box that runModal shows, built but not shown; `buttons` receives the
// push buttons in the order of the alert's buttons.
std::unique_ptr<QMessageBox> makeMessageBox(const Alert& alert, QList<QAbstractButton*>& buttons);

// Shows the box's message and informative text as they stand, never as rich
// text: they may hold names from outside. Call after the informative text is set.
void showTextsPlain(QMessageBox& box);

using Presenter = std::function<int(const Alert&)>;

// Replaces the presenter for the lifetime of the object (tests).
class ScopedOverride {
public:
    explicit ScopedOverride(Presenter presenter);
    ~ScopedOverride();
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;
private:
    Presenter m_previous;
};

} // namespace AlertPanel
} // namespace sorvane::platform
