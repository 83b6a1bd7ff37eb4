/*
 * Draws a safety level as a symbol and a text in the level's tint, inside a capsule. The base
 * class measures and paints; the badge and the chip only compose the text, choose the padding and
 * name themselves. sizeHint and paintEvent lay out the same row from the same padding, icon
 * constants and font, so they have to change together.
 */
#include "uninstall/SafetyBadge.h"

#include "shell/ShellStyle.h"
#include "shell/SymbolImage.h"

#include <QPainter>
#include <QPainterPath>

namespace sorvane {

namespace {
constexpr int iconSize = 11;
constexpr int iconGap = 4;
} // namespace

SafetyCapsule::SafetyCapsule(CleanupCandidate::SafetyLevel level, const QString& text, QSize padding, QWidget* parent)
    : QWidget(parent), m_level(level), m_text(text), m_padding(padding)
{
    // sizeHint measures with this font, and the fixed policy holds layouts to that size, which
    // matters because the text is drawn without eliding.
    setFont(shell::textFont(shell::TextStyle::caption, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

// The qualifier reaches the free function, which this member's name would otherwise hide.
QString SafetyCapsule::systemImage() const { return sorvane::systemImage(m_level); }

// A text 40 wide and 14 high with padding 7 by 3 gives 40 + 11 + 4 + 14 = 69 by 14 + 6 = 20.
QSize SafetyCapsule::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_text) + iconSize + iconGap + 2 * m_padding.width(),
            std::max(metrics.height(), iconSize) + 2 * m_padding.height()};
}

void SafetyCapsule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AdaptiveColor tintColour = tint(m_level);
    const QColor colour = tintColour.resolved(palette());
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(capsule, tintColour.withOpacity(0.1).resolved(palette()));
    const QRect inner = rect().adjusted(m_padding.width(), m_padding.height(), -m_padding.width(), -m_padding.height());
    painter.drawPixmap(QRect(inner.left(), inner.center().y() - iconSize / 2, iconSize, iconSize),
                       shell::SymbolImage::pixmap(systemImage(), iconSize, colour, devicePixelRatioF()));
    painter.setPen(colour);
    painter.setFont(font());
    painter.drawText(inner.adjusted(iconSize + iconGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}

SafetyBadge::SafetyBadge(CleanupCandidate::SafetyLevel level, const QString& language, QWidget* parent)
    : SafetyCapsule(level, title(level, language), QSize(7, 3), parent)
{
    setObjectName(QStringLiteral("SafetyBadge"));
}

SafetySummaryChip::SafetySummaryChip(CleanupCandidate::SafetyLevel level, int count, const QString& language, QWidget* parent)
    : SafetyCapsule(level, QString::number(count) + QLatin1Char(' ') + title(level, language), QSize(9, 6), parent)
{
    setObjectName(QStringLiteral("SafetySummaryChip"));
}

} // namespace sorvane
