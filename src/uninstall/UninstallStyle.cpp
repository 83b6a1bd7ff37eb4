/*
 * Provides the labels, painted widgets and layout helpers that the uninstall screens are built
 * from. The painted widgets keep adaptive colours or flags and resolve them against their own
 * palette at each paint. symbolLabel and styleProminentButton instead fix concrete colours when
 * called, so a new palette needs a new call. clearLayout and showNewChildren serve the two ends of
 * a redraw: empty the layout, add the new widgets, then show them.
 */
#include "uninstall/UninstallStyle.h"

#include "core/DezazerUredode.h"
#include "shell/MirelAppearance.h"
#include "shell/ShellStyle.h"
#include "shell/SymbolImage.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace sorvane::uninstall {

QLabel* textLabel(const QString& text, const QFont& font, QWidget* parent)
{
    QLabel* label = shell::plainLabel(text, parent);
    label->setFont(font);
    return label;
}

QLabel* wrappingLabel(const QString& text, const QFont& font, QWidget* parent)
{
    QLabel* label = textLabel(text, font, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Height follows the width the label gets (a policy set anew must keep that).
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

void setColor(QLabel* label, const QColor& color) { shell::setLabelColor(label, color); }

QColor resolved(const AdaptiveColor& color, const QWidget* widget) { return color.resolved(widget->palette()); }

Card::Card(Look look, QWidget* parent) : QWidget(parent), m_look(std::move(look)) {}

void Card::setLook(Look look)
{
    m_look = std::move(look);
    update();
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen straddles its path, so the box shrinks by half the stroke: a width of 1 gives 0.5 on
    // each side, and the widget's edge does not clip the outline.
    const qreal inset = m_look.stroke ? m_look.strokeWidth / 2 : 0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(box, m_look.radius, m_look.radius);
    if (m_look.fill)
        painter.fillPath(path, m_look.fill->resolved(palette()));
    if (m_look.stroke) {
        painter.setPen(QPen(m_look.stroke->resolved(palette()), m_look.strokeWidth));
        painter.drawPath(path);
    }
}

MirelBadge::MirelBadge(const QString& text, bool warning, QWidget* parent)
    : QWidget(parent), m_text(text), m_warning(warning)
{
    setFont(shell::textFont(shell::TextStyle::caption, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

// The 18 and 8 are twice the 9 and 4 that paintEvent takes off each side; change them together or
// the text no longer fits.
QSize MirelBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_text) + 18, metrics.height() + 8};
}

void MirelBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(path, (m_warning ? MirelAppearance::warningFill() : MirelAppearance::selected()).resolved(palette()));
    painter.setPen((m_warning ? MirelAppearance::warning() : MirelAppearance::accent()).resolved(palette()));
    painter.setFont(font());
    painter.drawText(rect().adjusted(9, 4, -9, -4), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

QLabel* symbolLabel(const QString& name, int size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(shell::SymbolImage::pixmap(name, size, color, label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    label->setAccessibleName(QString());
    // A pixmap does not carry the symbol's name, so the property keeps it readable from the label.
    label->setProperty("symbolName", name);
    return label;
}

Divider::Divider(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), DezazerUredode::line().resolved(palette()));
}

// The colours are written into the style sheet as #rrggbb, which drops any alpha. darker(115)
// divides the brightness by 1.15, so a value of 230 becomes about 200 while pressed.
void styleProminentButton(QAbstractButton* button)
{
    const QPalette& palette = button->palette();
    const QColor tint = DezazerUredode::button().resolved(palette);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; padding: 6px 14px; }"
                                         "QPushButton:disabled { background: %3; color: %4; }"
                                         "QPushButton:pressed { background: %5; }")
                              .arg(tint.name(), DezazerUredode::onButton().resolved(palette).name(),
                                   DezazerUredode::line().resolved(palette).name(), shell::secondaryTextColor(button).name(),
                                   tint.darker(115).name()));
}

void fillFilterMenu(QComboBox* menu, AppFilter selected, const QString& language)
{
    // Clearing the menu and adding the first entry both move the current index, and each move
    // would reach listeners as if the user had picked a filter.
    const QSignalBlocker blocker(menu);
    menu->clear();
    for (AppFilter filter : allCases<AppFilter>())
        menu->addItem(title(filter, language), rawValue(filter));
    menu->setCurrentIndex(int(allCases<AppFilter>().indexOf(selected)));
}

void showNewChildren(QWidget* root)
{
    // Under a root that is not visible nothing needs doing, since the children will appear
    // together with it.
    if (!root->isVisible())
        return;
    for (QWidget* child : root->findChildren<QWidget*>()) {
        // Skips separate windows, children whose visibility was set on purpose (a deliberately
        // hidden one must stay hidden) and those already shown.
        if (child->isWindow() || child->testAttribute(Qt::WA_WState_ExplicitShowHide) || !child->isHidden())
            continue;
        child->show();
    }
}

// takeAt hands over each item, so it is deleted here. Deleting a layout leaves its widgets alive,
// which is why a nested one is emptied first. Widgets are deleted at once, so this must not run
// from a signal of a widget inside the layout.
void clearLayout(QBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            delete widget;
        else if (auto* inner = qobject_cast<QBoxLayout*>(item->layout()))
            clearLayout(inner);
        delete item;
    }
}

} // namespace sorvane::uninstall

