/*
 * Three buttons that paint themselves on top of QAbstractButton, which supplies the clicks, and
 * finish with the shared keyboard focus frame. MirelTab and LinkButton draw their own title and
 * reserve in sizeHint() the side room that paintEvent() insets by, so the two must change
 * together. PlainButton draws no label and takes its size from the layout that holds its children.
 */
#include "uninstall/MirelControls.h"

#include "core/SystemColors.h"
#include "shell/MirelAppearance.h"
#include "shell/KeyboardList.h"
#include "shell/ShellStyle.h"

#include <QLayout>
#include <QPainter>

namespace sorvane::uninstall {

namespace {
// What the keyboard's ring takes at each side, clear of the text.
constexpr int sideRoom = 5;
} // namespace

PlainButton::PlainButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void PlainButton::adoptChildren()
{
    // The search covers nested children too, but marks only those that exist now, so call it again
    // after adding more.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PlainButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    shell::paintFocusFrame(this, painter);
}

QSize PlainButton::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(20, 20); }

MirelTab::MirelTab(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    setFont(shell::textFont(shell::TextStyle::subheadline, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
}

void MirelTab::setActive(bool active)
{
    m_active = active;
    // The active tab reads as the selected one.
    setCheckable(true);
    // setChecked() does nothing on a button that is not checkable, so this has to follow
    // setCheckable().
    setChecked(active);
    update();
}

QSize MirelTab::sizeHint() const
{
    // A title 60 wide and 15 high gives 72 by 31. paintEvent() takes the 5 at each side and the 8
    // above and below off again, which leaves the title its full height.
    const QFontMetrics metrics(font());
    // Room at the sides for the keyboard's ring, clear of the title.
    return {metrics.horizontalAdvance(text()) + 2 + 2 * sideRoom, metrics.height() + 16};
}

void MirelTab::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = m_active ? MirelAppearance::accent().resolved(palette()) : shell::secondaryTextColor(this);
    painter.setPen(colour);
    painter.setFont(font());
    painter.drawText(rect().adjusted(sideRoom, 8, -sideRoom, -8), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (m_active) {
        // Without a pen the underline stays a plain filled bar, 2 high, along the bottom edge.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(0, height() - 2, width(), 2), 1, 1);
    }
    shell::paintFocusFrame(this, painter);
}

LinkButton::LinkButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    setFont(shell::textFont(shell::TextStyle::caption));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
}

QSize LinkButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 + 2 * sideRoom, metrics.height() + 2 + 2 * sideRoom};
}

void LinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor colour = MirelAppearance::accent().resolved(palette());
    if (!isEnabled())
        colour = shell::secondaryTextColor(this);
    painter.setPen(colour);
    // The underline goes on a copy, so the widget's own font, which sizeHint() measures, stays as
    // it is.
    QFont font = this->font();
    font.setUnderline(underMouse() && isEnabled());
    painter.setFont(font);
    painter.drawText(rect().adjusted(sideRoom, 0, -sideRoom, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    shell::paintFocusFrame(this, painter);
}

} // namespace sorvane::uninstall
