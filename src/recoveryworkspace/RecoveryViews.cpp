/*
 * Builds the small widgets and layouts the recovery cards share, so that fonts, dimming and
 * spacing agree between them. The functions keep no state; a widget belongs to the parent it is
 * given, or to the caller when there is none. Some build on others: symbolLabel on setSymbol,
 * columnHeader on captionLabel.
 */
#include "recoveryworkspace/RecoveryViews.h"

#include "core/AppLanguage.h"
#include "core/SystemColors.h"
#include "shell/ProminentButton.h"
#include "shell/ShellStyle.h"
#include "shell/SymbolImage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QLocale>
#include <QPushButton>

namespace sorvane::RecoveryViews {

QPushButton* prominentButton(const QString& symbol, const QString& title, QWidget* parent)
{
    return shell::prominentButton(symbol, title, parent);
}

QPushButton* borderedButton(const QString& title, const QString& symbol, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFont(shell::textFont(shell::TextStyle::callout));
    if (!symbol.isEmpty())
        button->setIcon(shell::SymbolImage::icon(symbol, shell::primaryTextColor(button), 14));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Can be called again on the same label to change its symbol or colour. The pixmap is drawn for
// the label's current pixel ratio and palette, so neither follows a later change without another
// call.
void setSymbol(QLabel* label, const QString& symbol, const AdaptiveColor& color, int size)
{
    const qreal ratio = label->devicePixelRatioF();
    label->setPixmap(shell::SymbolImage::pixmap(symbol, size, color.resolved(label->palette()), ratio));
    label->setFixedSize(size, size);
}

QLabel* symbolLabel(const QString& symbol, const AdaptiveColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    setSymbol(label, symbol, color, size);
    return label;
}

QLabel* captionLabel(const QString& text, QWidget* parent)
{
    QLabel* label = shell::plainLabel(text, parent);
    label->setFont(shell::textFont(shell::TextStyle::caption));
    label->setWordWrap(true);
    // The dimmed colour is resolved from the parent's palette; without a parent the label keeps
    // its default text colour.
    if (parent)
        shell::setLabelColor(label, SystemColors::secondary().resolved(parent->palette()));
    return label;
}

// The returned layout has no parent yet: the caller must add it to the card's layout, which then
// takes ownership. The symbol and subtitle are made by the caller, who can keep updating them; the
// heading is created here and stays fixed.
QHBoxLayout* laneHeader(QWidget* card, QLabel* symbol, const QString& title, QLabel* subtitle)
{
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel* heading = shell::plainLabel(title, card);
    heading->setFont(shell::textFont(shell::TextStyle::headline));
    texts->addWidget(heading);
    texts->addWidget(subtitle);
    header->addLayout(texts, 1);
    return header;
}

QLabel* columnHeader(const QString& text, QWidget* parent)
{
    QLabel* label = captionLabel(text, parent);
    label->setFont(shell::textFont(shell::TextStyle::caption, QFont::DemiBold));
    // Undoes the wrapping that captionLabel turns on, so a narrow column cannot break its heading
    // over two lines.
    label->setWordWrap(false);
    return label;
}

// The panel must not have a layout yet, since Qt refuses a second one.
void layOutListPanel(QWidget* panel, const QList<QLabel*>& headings, QWidget* list)
{
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 8, 0, 4);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(10);
    // With three headings the stretches are 1, 0 and 0, so the first absorbs the spare width and
    // the others keep to their own size.
    for (qsizetype i = 0; i < headings.size(); ++i)
        row->addWidget(headings[i], i == 0 ? 1 : 0);
    column->addLayout(row);
    auto* separator = new QFrame(panel);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);
    column->addWidget(separator);
    column->addWidget(list);
}

// The comparison is exact, so an empty or unknown language code falls to English.
QString pick(const QString& language, const QString& english, const QString& chinese)
{
    return language == rawValue(AppLanguage::simplifiedChinese) ? chinese : english;
}

QString localized(qint64 count)
{
    // This follows the application's default QLocale, not the language passed to pick.
    return QLocale().toString(count);
}

} // namespace sorvane::RecoveryViews
