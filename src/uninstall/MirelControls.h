#pragma once

#include <QAbstractButton>
#include <functional>

namespace sorvane::uninstall {

// A button without chrome whose label is made of child widgets; the whole
// rectangle, blank space included, takes the click.
class PlainButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlainButton(QWidget* parent = nullptr);
    // Children added later still let the click through to the button.
    void adoptChildren();

protected:
    void paintEvent(QPaintEvent*) override;
    QSize sizeHint() const override;
};

// One tab of the workspace: its title, accent and underlined when active.
class MirelTab : public QAbstractButton {
    Q_OBJECT
public:
    MirelTab(const QString& title, QWidget* parent = nullptr);
    void setActive(bool active);
    bool isActive() const { return m_active; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_active = false;
};

// A text button drawn as a link in the accent colour.
class LinkButton : public QAbstractButton {
    Q_OBJECT
public:
    LinkButton(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace sorvane::uninstall
