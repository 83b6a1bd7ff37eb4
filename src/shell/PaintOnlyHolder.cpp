#include "shell/PaintOnlyHolder.h"

#include <QAccessibleObject>
#include <QWidget>

namespace sorvane::shell {

namespace {

const char* const paintOnlyProperty = "sorvanePaintOnly";

// Stands for a held widget: invalid, so Qt sends none of its events and a
// reader is never handed it.
class HeldWidgetInterface : public QAccessibleObject {
public:
    explicit HeldWidgetInterface(QObject* object) : QAccessibleObject(object) {}
    bool isValid() const override { return false; }
    QAccessibleInterface* parent() const override { return nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::NoRole; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = true;
        state.invalid = true;
        return state;
    }
};

QAccessibleInterface* heldWidgetFactory(const QString&, QObject* object)
{
    // A widget is asked for as it is made, so its holder is already its ancestor.
    for (QObject* up = object; up; up = up->parent())
        if (up->isWidgetType() && up->property(paintOnlyProperty).toBool())
            return new HeldWidgetInterface(object);
    return nullptr;
}

} // namespace

QWidget* makePaintOnlyHolder()
{
    static const bool installed = [] {
        QAccessible::installFactory(heldWidgetFactory);
        return true;
    }();
    Q_UNUSED(installed);
    auto* holder = new QWidget;
    holder->setProperty(paintOnlyProperty, true);
    return holder;
}

} // namespace sorvane::shell
