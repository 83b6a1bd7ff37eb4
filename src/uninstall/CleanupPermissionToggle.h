#pragma once

#include <QAbstractButton>
#include <QWidget>

class QLabel;

namespace sorvane {

// A switch: a rounded track with a knob, on to the right.
class SwitchToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchToggle(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {38, 22}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

// A card with a title, an explanation under it and a switch bound to the
// owner's value. Always 64 high.
class CleanupPermissionToggle : public QWidget {
    Q_OBJECT
public:
    CleanupPermissionToggle(const QString& title, const QString& subtitle, bool isOn, QWidget* parent = nullptr);
    bool isOn() const;
    void setIsOn(bool on);
    SwitchToggle* toggle() const { return m_switch; }

signals:
    void isOnChanged(bool on);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SwitchToggle* m_switch;
};

} // namespace sorvane
