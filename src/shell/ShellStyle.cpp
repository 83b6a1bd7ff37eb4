/*
 * Builds the fonts, text colours, plain labels, tool tips and card shapes the shell's widgets
 * share. The functions keep no state here; what setPlainToolTip() must remember between calls sits
 * in a property on the widget itself. Text colours are worked out from the palette at the moment
 * of the call, so whoever stores one, as setLabelColor() does, has to ask again after the palette
 * changes.
 */
#include "shell/ShellStyle.h"

#include "core/I18n.h"
#include "core/SystemColors.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QScrollArea>
#include <QWidget>

namespace sorvane::shell {

QFont systemFont(int pixelSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont textFont(TextStyle style, QFont::Weight weight)
{
    switch (style) {
    case TextStyle::body: return systemFont(13, weight);
    case TextStyle::callout: return systemFont(12, weight);
    case TextStyle::subheadline: return systemFont(12, weight);
    case TextStyle::caption: return systemFont(11, weight);
    case TextStyle::caption2: return systemFont(10, weight);
    // The default argument is Normal too, so a headline cannot be had in normal weight: both give
    // DemiBold, other weights are kept.
    case TextStyle::headline: return systemFont(13, weight == QFont::Normal ? QFont::DemiBold : weight);
    case TextStyle::title2: return systemFont(17, weight);
    }
    return systemFont(13, weight);
}

QColor primaryTextColor(const QWidget* widget)
{
    return (widget ? widget->palette() : QApplication::palette()).color(QPalette::WindowText);
}

QColor secondaryTextColor(const QWidget* widget)
{
    return SystemColors::secondary().resolved(widget ? widget->palette() : QApplication::palette());
}

QString plainToolTip(const QString& text)
{
    // Wrapped in a paragraph, an empty text would no longer count as empty, and the widget would
    // have a tool tip.
    if (text.isEmpty())
        return text;
    // Escaped inside a paragraph, so the tool tip is taken as rich text and the
    // escapes show as the characters they stand for.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void setPlainToolTip(QWidget* widget, const QString& text)
{
    static const char* const given = "sorvanePlainToolTipDescription";
    widget->setToolTip(plainToolTip(text));
    // The property holds the description set by the last call. After "A", a call with "B" finds
    // "A" in both places and replaces it; a description that differs came from elsewhere and
    // stays.
    const QString description = widget->accessibleDescription();
    if (!description.isEmpty() && description != widget->property(given).toString())
        return;
    widget->setAccessibleDescription(text);
    widget->setProperty(given, text);
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

void nameEmptyCell(QLabel* label, const QString& language)
{
    static const QStringList dashes {QStringLiteral("-"), QStringLiteral("–"), QStringLiteral("—")};
    // The empty name clears one from an earlier call, so the label's own text is read again.
    label->setAccessibleName(dashes.contains(label->text().trimmed()) ? I18n::t(QStringLiteral("emptyCell"), language)
                                                                      : QString());
}

void setLabelColor(QLabel* label, const QColor& color)
{
    // Once set, these two roles no longer follow the parent's palette.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

void makeTransparent(QScrollArea* scroll)
{
    scroll->setFrameShape(QFrame::NoFrame);
    // A container, not a control: the Tab key goes to what it holds, which it
    // scrolls into view, never to an invisible stop of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    if (QWidget* content = scroll->widget())
        content->setAutoFillBackground(false);
}

void paintCard(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& stroke)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, the 1 px pen covers whole pixels and stays inside: edges at 0 and 100 are
    // drawn at 0.5 and 99.5.
    const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, fill);
    if (stroke.isValid()) {
        painter.setPen(QPen(stroke, 1));
        painter.drawPath(shape);
    }
    painter.restore();
}

} // namespace sorvane::shell
