/*
 * Paints one navigation row and turns mouse, keyboard and assistive input into signals. The
 * checked state of the button is the selection, but a click does not change it: clicked() goes
 * out, and the row is marked when its owner calls setSelected(). Up and Down go out as
 * stepRequested(), because a row does not know its neighbours. The accessible interface reports
 * the same checked state as selected and sends its press through the same click().
 */
#include "shell/SidebarRow.h"

#include "shell/MirelAppearance.h"
#include "shell/ShellStyle.h"
#include "shell/SymbolImage.h"

#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace sorvane {

namespace {
// From left to right 8 + 16 + 8, so the title starts at x 32; widthFor() and paintEvent() must add
// up the same parts.
constexpr int padding = 8;
constexpr int symbolSize = 16;
constexpr int gap = 8;
constexpr int rowMinimumHeight = 30;

// A row to assistive technology: a button whose press opens its screen, the
// current one marked selected. Qt's own interface for a checkable button offers
// only "toggle", which would mark a row without opening anything.
class SidebarRowAccessible : public QAccessibleWidget {
public:
    explicit SidebarRowAccessible(SidebarRow* row) : QAccessibleWidget(row, QAccessible::Button) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = row()->isSelected();
        return state;
    }
    QStringList actionNames() const override { return QStringList {pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override
    {
        // Press is answered here; other actions stay with the base class.
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (row()->isEnabled())
            row()->click();
    }
    QStringList keyBindingsForAction(const QString& action) const override
    {
        // Return is handled in keyPressEvent(), so the key named here and the one handled there
        // have to change together.
        return action == pressAction() ? QStringList {QStringLiteral("Return")} : QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    // The cast holds because the constructor accepts nothing but a SidebarRow.
    SidebarRow* row() const { return static_cast<SidebarRow*>(widget()); }
};

// Qt calls a factory with the class names of an object, the most derived first. Null leaves the
// object to the other factories and to Qt's own interfaces.
QAccessibleInterface* sidebarRowAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(SidebarRow::staticMetaObject.className()))
        if (auto* row = qobject_cast<SidebarRow*>(object))
            return new SidebarRowAccessible(row);
    return nullptr;
}
} // namespace

SidebarRow::SidebarRow(SidebarItem item, const QString& language, QWidget* parent) : QAbstractButton(parent), m_item(item)
{
    // The static's initialiser runs once, so the factory is installed with the first row and not
    // again for later ones. The comma operator gives the static a value to hold.
    static const bool accessible = (QAccessible::installFactory(&sidebarRowAccessible), true);
    Q_UNUSED(accessible);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setObjectName(rawValue(item));
    setLanguage(language);
}

void SidebarRow::setLanguage(const QString& language)
{
    setText(title(m_item, language));
    setAccessibleName(text());
    // The size hint depends on the title, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void SidebarRow::setSelected(bool selected)
{
    // The sidebar calls this on all its rows at each change; without the early return, rows that
    // stay as they are would be announced too.
    if (selected == isChecked())
        return;
    setChecked(selected);
    update();
    // The flag tells which state changed, not its new value, so it is true for deselecting as
    // well; the reader takes the value from state(). setChecked() announces only the checked
    // state.
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

// Measured in the semibold font of a selected row, so selecting a row does not cut off its title.
// A title 100 px wide needs 16 + 16 + 8 + 100 = 140.
int SidebarRow::widthFor(const QString& title)
{
    return padding * 2 + symbolSize + gap + QFontMetrics(shell::systemFont(13, QFont::DemiBold)).horizontalAdvance(title);
}

QSize SidebarRow::sizeHint() const
{
    const QFontMetrics metrics(shell::systemFont(13, QFont::DemiBold));
    // A font 16 px high gives 24 and is raised to 30; one of 26 gives 34.
    return {widthFor(text()), qMax(rowMinimumHeight, metrics.height() + 8)};
}

// Only the symbol and its padding, 32 px, are held; in a narrower row paintEvent() shortens the
// title with an ellipsis.
QSize SidebarRow::minimumSizeHint() const
{
    return {padding * 2 + symbolSize, sizeHint().height()};
}

void SidebarRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    if (selected) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 7, 7);
        painter.fillPath(shape, MirelAppearance::buttonGradient(QRectF(rect())));
    }
    const QColor color = selected ? QColor(Qt::white) : shell::primaryTextColor(this);
    const QPixmap glyph = shell::SymbolImage::pixmap(sorvane::symbol(m_item), symbolSize, color, devicePixelRatioF());
    painter.drawPixmap(padding, (height() - symbolSize) / 2, glyph);
    const QFont font = shell::systemFont(13, selected ? QFont::DemiBold : QFont::Normal);
    painter.setFont(font);
    painter.setPen(color);
    // What is left beside the symbol: a row 196 px wide gives 196 - 16 - 16 - 8 = 156, which ends
    // 8 px before the right edge.
    const QRect textRect(padding + symbolSize + gap, 0, width() - 2 * padding - symbolSize - gap, height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(text(), Qt::ElideRight, textRect.width()));
    // The flag can stay set while the row has no focus, so both are tested.
    if (hasFocus() && m_keyboardFocus) {
        // The keyboard's place, in the accent, inside the row so nothing clips it.
        QColor ring = palette().color(QPalette::Highlight);
        if (selected)
            ring = QColor(Qt::white);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

void SidebarRow::keyPressEvent(QKeyEvent* event)
{
    // The keyboard is in use here now: show where it is.
    if (!m_keyboardFocus) {
        m_keyboardFocus = true;
        update();
    }
    // Handled before the base class, whose own arrow handling can move the focus to another button
    // without telling the sidebar.
    if (event->modifiers() == Qt::NoModifier && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        emit stepRequested(event->key() == Qt::Key_Up ? -1 : 1);
        event->accept();
        return;
    }
    if (event->modifiers() == Qt::NoModifier && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Emits clicked() as the mouse does; nextCheckState() is empty, so the checked state stays
        // as it was.
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SidebarRow::focusInEvent(QFocusEvent* event)
{
    // Tab and the sidebar's arrow steps, which pass a Tab reason, bring the ring. After a click it
    // stays away until the first key press.
    m_keyboardFocus = event->reason() != Qt::MouseFocusReason && event->reason() != Qt::ActiveWindowFocusReason
                      && event->reason() != Qt::PopupFocusReason;
    QAbstractButton::focusInEvent(event);
    update();
}

void SidebarRow::focusOutEvent(QFocusEvent* event)
{
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
    update();
}

} // namespace sorvane
