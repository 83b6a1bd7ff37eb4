/*
 * Draws a titled card with a switch at its right end and reports changes of that switch to the
 * owner. The checked state lives only in the inner button: isOn and setIsOn read and write it, and
 * its toggled signal is passed on as isOnChanged. Both widgets paint themselves from the current
 * palette.
 */
#include "uninstall/CleanupPermissionToggle.h"

#include "core/AppTheme.h"
#include "core/DezazerUredode.h"
#include "shell/ShellStyle.h"
#include "uninstall/UninstallStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace sorvane {

using namespace uninstall;
using shell::TextStyle;
using shell::textFont;

SwitchToggle::SwitchToggle(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SwitchToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 1 leaves the antialiased edge room inside the widget. At the hint size of 38 by
    // 22 the track is 36 by 20 and the knob 16 across; its left edge is at 3 when off and at 37 -
    // 2 - 16 = 19 when on.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QColor on = DezazerUredode::accent().resolved(palette());
    const QColor off = DezazerUredode::line().resolved(palette());
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? on : off);
    // Set before both shapes are drawn, so a disabled switch fades track and knob alike.
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

CleanupPermissionToggle::CleanupPermissionToggle(const QString& title, const QString& subtitle, bool isOn, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CleanupPermissionToggle"));
    setFixedHeight(64);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel* titleLabel = textLabel(title, textFont(TextStyle::subheadline, QFont::Medium));
    setColor(titleLabel, shell::primaryTextColor(this));
    QLabel* subtitleLabel = wrappingLabel(subtitle, textFont(TextStyle::caption));
    setColor(subtitleLabel, shell::secondaryTextColor(this));
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    m_switch = new SwitchToggle;
    // Set before the connect below, so the initial value is not announced as a change.
    m_switch->setChecked(isOn);
    // The button has no text of its own, so assistive tools are given the card's title.
    m_switch->setAccessibleName(title);
    connect(m_switch, &QAbstractButton::toggled, this, &CleanupPermissionToggle::isOnChanged);
    row->addWidget(m_switch);
}

bool CleanupPermissionToggle::isOn() const { return m_switch->isChecked(); }

// A value that differs from the current one also emits isOnChanged, just as a click does; setting
// the same value emits nothing.
void CleanupPermissionToggle::setIsOn(bool on) { m_switch->setChecked(on); }

void CleanupPermissionToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    shell::paintCard(painter, rect(), 10, AppTheme::surface().resolved(palette()), AppTheme::border().resolved(palette()));
}

} // namespace sorvane
