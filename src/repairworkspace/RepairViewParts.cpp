/*
 * Builds the small widgets the repair screens are put together from: a painted card, a capsule
 * label, and factory functions for symbols, text labels and buttons. Card and Pill hold adaptive
 * colours and resolve them against their palette at each paint, whereas the label builders take a
 * colour that the caller has already resolved. The factories hand back widgets owned by the parent
 * they are given. showSpinner alters a finished button, so it comes after the button has its label
 * and icon.
 */
#include "repairworkspace/RepairViewParts.h"

#include "core/AppTheme.h"
#include "core/DezazerUredode.h"
#include "shell/ProminentButton.h"
#include "shell/ActivitySpinner.h"
#include "shell/SymbolImage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace sorvane::RepairViewParts {

namespace {
QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}
} // namespace

Card::Card(QWidget* parent, qreal radius) : ThemedWidget(parent), m_radius(radius), m_fill(AppTheme::surface()),
    m_stroke(AppTheme::border())
{
}

// Replaces the whole set of colours at once. Leaving out the last two arguments puts stroke
// opacity and width back to 1, and a nullopt stroke means paintEvent draws no outline.
void Card::setColors(AdaptiveColor fill, double fillOpacity, std::optional<AdaptiveColor> stroke, double strokeOpacity,
                     qreal strokeWidth)
{
    m_fill = fill;
    m_fillOpacity = fillOpacity;
    m_stroke = stroke;
    m_strokeOpacity = strokeOpacity;
    m_strokeWidth = strokeWidth;
    update();
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so half its width would fall outside the widget and be
    // clipped. With a 1 px stroke on a 100 by 40 card the path runs from 0.5 to 99.5 across, and
    // the stroke covers exactly the outermost pixel.
    const qreal inset = m_strokeWidth / 2;
    const QRectF shape = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(shape, m_radius, m_radius);
    painter.fillPath(path, withOpacity(m_fill.resolved(palette()), m_fillOpacity));
    if (m_stroke) {
        painter.setPen(QPen(withOpacity(m_stroke->resolved(palette()), m_strokeOpacity), m_strokeWidth));
        painter.drawPath(path);
    }
}

// The fixed size policy makes layouts give the pill exactly its sizeHint, which paintEvent relies
// on for its spacing. The text is painted, not held in a label, so it is also set as the
// accessible name.
Pill::Pill(const QString& symbol, const QString& text, AdaptiveColor tint, const QFont& font, int horizontalPadding,
           int verticalPadding, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_text(text), m_tint(tint), m_font(font), m_horizontal(horizontalPadding),
      m_vertical(verticalPadding)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

Pill* Pill::chip(const QString& text, QWidget* parent)
{
    auto* pill = new Pill(QString(), text, AdaptiveColor {QColor(110, 116, 130), QColor(160, 166, 178)},
                          shell::textFont(shell::TextStyle::caption, QFont::DemiBold), 8, 4, parent);
    // A set fill takes the place of the tint at 0.1 in paintEvent; the tint then colours the text
    // alone.
    pill->m_fill = AppTheme::chip();
    return pill;
}

// The symbol is a square as tall as the font, plus a gap of 4. With font height 14, text width 60
// and padding 8 by 5, a pill with a symbol is 18 + 60 + 16 = 94 wide and 24 high. paintEvent
// repeats these sums, so change both together.
QSize Pill::sizeHint() const
{
    const QFontMetrics metrics(m_font);
    const int symbolWidth = m_symbol.isEmpty() ? 0 : metrics.height() + 4;
    return {symbolWidth + metrics.horizontalAdvance(m_text) + 2 * m_horizontal, metrics.height() + 2 * m_vertical};
}

void Pill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = m_tint.resolved(palette());
    const QColor fill = m_fill ? m_fill->resolved(palette()) : withOpacity(tint, 0.1);
    // Half the height as radius turns both ends into half circles.
    const qreal radius = height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    int x = m_horizontal;
    const QFontMetrics metrics(m_font);
    if (!m_symbol.isEmpty()) {
        const int size = metrics.height();
        painter.drawPixmap(x, (height() - size) / 2,
                           shell::SymbolImage::pixmap(m_symbol, size, tint, devicePixelRatioF()));
        x += size + 4;
    }
    painter.setFont(m_font);
    painter.setPen(tint);
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

QLabel* symbol(const QString& name, int size, const QColor& color, int columnWidth, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(shell::SymbolImage::pixmap(name, size, color, parent ? parent->devicePixelRatioF() : 1.0));
    // A column narrower than the symbol is widened to it, so the symbol isn't cut; size 30 in a
    // column of 46 leaves 8 on each side.
    label->setFixedWidth(std::max(columnWidth, size));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setAccessibleName(name);
    return label;
}

QLabel* text(const QString& value, const QFont& font, const QColor& color, QWidget* parent, bool wraps, bool selectable)
{
    QLabel* label = shell::plainLabel(value, parent);
    label->setFont(font);
    shell::setLabelColor(label, color);
    label->setWordWrap(wraps);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QPushButton* prominentButton(const QString& symbolName, const QString& title, QWidget* parent)
{
    QPushButton* button = shell::prominentButton(symbolName, title, parent);
    // The large control size.
    button->setMinimumHeight(34);
    return button;
}

QPushButton* borderedButton(const QString& symbolName, const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    if (!symbolName.isEmpty())
        button->setIcon(shell::SymbolImage::icon(symbolName, AppTheme::blue().resolved(button->palette())));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

void showSpinner(QPushButton* button)
{
    // Measured while the text and icon are still there; set as the minimum width below, it keeps
    // the button from shrinking when they go.
    const QSize size = button->sizeHint();
    // Its words give way to the spinner; a reader still names the button.
    if (button->accessibleName().isEmpty())
        button->setAccessibleName(button->text());
    button->setText(QString());
    button->setIcon(QIcon());
    button->setMinimumWidth(size.width());
    // A widget holds one layout only, so call this once per button.
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new shell::ActivitySpinner(shell::ActivitySpinner::Size::small, button), 0, Qt::AlignCenter);
}

} // namespace sorvane::RepairViewParts
