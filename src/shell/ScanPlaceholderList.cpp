/*
 * Shows a skeleton list in a scroll area: one card with a spinner, a title and a status line above
 * rows of bars. The constructor builds everything once, inside a holder widget that the scroll
 * area owns. Afterwards only the status line changes, its text through setLanguage() and its
 * colour through changeEvent(), while the card and the disc resolve their colours at each paint.
 */
#include "shell/ScanPlaceholderList.h"

#include "core/AppTheme.h"
#include "core/I18n.h"
#include "shell/ActivitySpinner.h"
#include "shell/ShellStyle.h"
#include "shell/SkeletonShape.h"
#include "shell/ThemedWidget.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace sorvane {

namespace {

// Supplies the background behind the header and the rows, resolving both colours from its palette
// whenever it paints.
class Card : public shell::ThemedWidget {
public:
    using ThemedWidget::ThemedWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        shell::paintCard(painter, rect(), 12, AppTheme::surface().resolved(palette()), AppTheme::border().resolved(palette()));
    }
};

// A 58 pt disc in the accent at 10 % with the enlarged spinner on it.
class SpinnerDisc : public QWidget {
public:
    explicit SpinnerDisc(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(58, 58);
        auto* spinner = new shell::ActivitySpinner(shell::ActivitySpinner::Size::large, this);
        spinner->setScale(1.45);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(spinner, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without this the default pen would add an outline around the disc.
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppTheme::blue().withOpacity(0.1).resolved(palette()));
        painter.drawEllipse(rect());
    }
};

// Builds one row as a child of the given parent: a square, two stacked bars and a short bar at the
// far end. Only the first bar's width depends on the index, through firstBarWidth(); the other
// shapes are the same in each row.
QWidget* placeholderRow(int index, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(12);
    layout->addWidget(new shell::SkeletonShape({30, 30}, 9, AppTheme::chip(), row), 0, Qt::AlignVCenter);
    // Has no parent until addLayout() below gives it to the row's layout.
    auto* bars = new QVBoxLayout;
    bars->setSpacing(6);
    bars->addWidget(new shell::SkeletonShape({ScanPlaceholderList::firstBarWidth(index), 10}, 4, AppTheme::chip(), row));
    bars->addWidget(new shell::SkeletonShape({210, 8}, 4, AppTheme::chip().withOpacity(0.72), row));
    layout->addLayout(bars);
    // Takes the spare width and so pushes the last bar to the right edge.
    layout->addStretch(1);
    layout->addWidget(new shell::SkeletonShape({78, 12}, 4, AppTheme::chip(), row), 0, Qt::AlignVCenter);
    return row;
}

} // namespace

ScanPlaceholderList::ScanPlaceholderList(const QString& title, const QString& language, QWidget* parent)
    : QScrollArea(parent)
{
    // The holder follows the view's width, so the title can wrap to it; there is no horizontal
    // scroll bar to reach anything wider.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Needs no parent here, since setWidget() below takes ownership.
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    auto* card = new Card(holder);
    card->setMinimumHeight(360);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(22);

    auto* header = new QHBoxLayout;
    header->setSpacing(18);
    header->addWidget(new SpinnerDisc(card), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = shell::plainLabel(title, card);
    m_title->setFont(shell::systemFont(22, QFont::DemiBold));
    m_title->setWordWrap(true);
    m_line = shell::plainLabel(QString(), card);
    m_line->setFont(shell::textFont(shell::TextStyle::subheadline));
    shell::setLabelColor(m_line, shell::secondaryTextColor(card));
    texts->addWidget(m_title);
    texts->addWidget(m_line);
    header->addLayout(texts, 1);
    column->addLayout(header);

    auto* rows = new QVBoxLayout;
    rows->setSpacing(10);
    for (int i = 0; i < rowCount; ++i) {
        rows->addWidget(placeholderRow(i, card));
        // Dividers stand only between rows, so the last row gets none: n rows have n - 1 lines.
        if (i + 1 < rowCount) {
            auto* divider = new QFrame(card);
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            // A mid grey at an alpha of 60 out of 255, about 24 %, shows on light and dark cards
            // alike, so it is not set again when the palette changes.
            divider->setStyleSheet(QStringLiteral("color: rgba(127,127,127,60);"));
            rows->addWidget(divider);
        }
    }
    column->addLayout(rows);
    // Collects any height left over inside the card, for instance when its minimum of 360 exceeds
    // what the content needs, so the rows keep their spacing.
    column->addStretch(1);
    holderLayout->addWidget(card);
    // Takes the height left in the view, so the card stays at the top and does not stretch to fill
    // it.
    holderLayout->addStretch(1);
    setWidget(holder);
    shell::makeTransparent(this);
    // The status line was created empty and gets its first text here, so m_line must already
    // exist.
    setLanguage(language);
}

void ScanPlaceholderList::setLanguage(const QString& language)
{
    m_line->setText(I18n::t(QStringLiteral("scanningLocalFiles"), language));
}

// The status line keeps the colour it was given when built, so it has to be coloured again when
// the application's palette changes. The base class handles the event first, and other kinds of
// change go no further than that.
void ScanPlaceholderList::changeEvent(QEvent* event)
{
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange)
        shell::setLabelColor(m_line, shell::secondaryTextColor(this));
}

QString ScanPlaceholderList::title() const
{
    return m_title->text();
}

QString ScanPlaceholderList::line() const
{
    return m_line->text();
}

} // namespace sorvane
