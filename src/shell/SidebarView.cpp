/*
 * Builds the sidebar from a product header, a scrolling list of rows in titled sections and a
 * footer of buttons, and emits itemChosen() when a row or footer button is clicked. A click does
 * not mark the row: the owner does that through setSelection(). Section titles and footer buttons
 * are created blank and get texts and colours in setLanguage(), which the constructor therefore
 * calls last. Rows, groups and footer buttons are kept in the order they were made, which the
 * arrow keys and setLanguage() rely on.
 */
#include "shell/SidebarView.h"

#include "core/AppLanguage.h"
#include "shell/ShellStyle.h"
#include "shell/SidebarProductHeader.h"
#include "shell/SidebarRow.h"
#include "shell/SymbolImage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace sorvane {

SidebarView::SidebarView(const QString& language, QWidget* parent) : MirelSidebarBackground(parent), m_language(language)
{
    setMinimumWidth(220);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new SidebarProductHeader(this);
    auto* headerBox = new QVBoxLayout;
    headerBox->setContentsMargins(0, 0, 0, 0);
    headerBox->addWidget(m_header);
    column->addLayout(headerBox);
    connect(m_header, &QAbstractButton::clicked, this, &SidebarView::productHeaderClicked);

    auto* scroll = new QScrollArea(this);
    // The list takes the width of the viewport, and with the horizontal bar off, a title too long
    // for it is shortened instead of scrolled.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(12, 0, 12, 8);
    rows->setSpacing(12);
    // The order of these calls is the order of m_rows, and so the order in which the arrow keys
    // pass through the rows, across the borders of sections.
    rows->addWidget(addRow(SidebarItem::overview, list));
    rows->addWidget(section(QStringLiteral("App Management"), QStringLiteral("应用管理"),
                            {SidebarItem::apps, SidebarItem::startupItems, SidebarItem::stubborn, SidebarItem::cleanupPlans}, list));
    rows->addWidget(section(QStringLiteral("Cleanup"), QStringLiteral("清理"), {SidebarItem::installers, SidebarItem::leftovers}, list));
    rows->addWidget(section(QStringLiteral("Repair & Recovery"), QStringLiteral("修复与恢复"),
                            {SidebarItem::proxyReset, SidebarItem::repair, SidebarItem::recovery}, list));
    // Takes the spare height, so the sections stay together at the top.
    rows->addStretch(1);
    scroll->setWidget(list);
    shell::makeTransparent(scroll);
    column->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 10, 12, 10);
    for (SidebarItem item : SidebarItems::commonItems()) {
        auto* button = new QPushButton(this);
        button->setObjectName(rawValue(item));
        button->setFont(shell::textFont(shell::TextStyle::callout));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setCursor(Qt::PointingHandCursor);
        // The item is captured by value, since the loop variable is gone by the time of a click.
        connect(button, &QPushButton::clicked, this, [this, item] { emit itemChosen(item); });
        footer->addWidget(button, 1);
        m_footer << button;
    }
    column->addLayout(footer);
    setLanguage(language);
}

// The same ten items in the same order as the constructor adds them; a row added, moved or removed
// there has to change here as well.
QList<SidebarItem> SidebarView::rowItems()
{
    return {SidebarItem::overview,   SidebarItem::apps,       SidebarItem::startupItems, SidebarItem::stubborn,
            SidebarItem::cleanupPlans, SidebarItem::installers, SidebarItem::leftovers,  SidebarItem::proxyReset,
            SidebarItem::repair,     SidebarItem::recovery};
}

SidebarRow* SidebarView::addRow(SidebarItem item, QWidget* parent)
{
    auto* row = new SidebarRow(item, m_language, parent);
    connect(row, &QAbstractButton::clicked, this, [this, item] { emit itemChosen(item); });
    // Arrows move the focus and the selection to the next row, as in a list.
    connect(row, &SidebarRow::stepRequested, this, [this, row](int step) {
        // The position is looked up at the key press, when all rows exist. Down on the last of ten
        // rows gives 10 and Up on the first gives -1; both stop here, so the list does not wrap
        // round.
        const qsizetype at = m_rows.indexOf(row) + step;
        if (at < 0 || at >= m_rows.size())
            return;
        // The Tab reason makes the new row show its focus ring. The click then emits itemChosen()
        // for it, just as the mouse would.
        m_rows[at]->setFocus(Qt::TabFocusReason);
        m_rows[at]->click();
    });
    m_rows << row;
    return row;
}

QWidget* SidebarView::section(const QString& english, const QString& chinese, const QList<SidebarItem>& items, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* title = shell::plainLabel(QString(), box);
    title->setFont(shell::textFont(shell::TextStyle::caption, QFont::DemiBold));
    title->setContentsMargins(8, 0, 0, 3);
    title->setAccessibleDescription(QStringLiteral("heading"));
    column->addWidget(title);
    // Both texts are kept beside the label, so that setLanguage() can switch between them at a
    // later time.
    m_groups << Group{english, chinese, title};
    // addRow() also enters each row in m_rows, so rows of different sections form one list for the
    // arrow keys and setSelection().
    for (SidebarItem item : items)
        column->addWidget(addRow(item, box));
    return box;
}

void SidebarView::setLanguage(const QString& language)
{
    // Stored for changeEvent(), which has no language of its own to pass.
    m_language = language;
    for (SidebarRow* row : m_rows)
        row->setLanguage(language);
    for (const Group& group : m_groups) {
        group.label->setText(pickText(language, group.english, group.chinese));
        // The label holds a fixed colour that does not follow the palette, so it is worked out
        // anew on each call.
        shell::setLabelColor(group.label, shell::secondaryTextColor(this));
    }
    for (int i = 0; i < m_footer.size(); ++i) {
        // Button i belongs to item i because the constructor went through commonItems() in the
        // same order; that list must not change while the view exists.
        const SidebarItem item = SidebarItems::commonItems().at(i);
        m_footer[i]->setText(title(item, language));
        m_footer[i]->setIcon(shell::SymbolImage::icon(symbol(item), shell::primaryTextColor(this), 14));
    }
}

void SidebarView::setSelection(std::optional<SidebarItem> item)
{
    // Goes through all rows, so the old selection is cleared in the same pass. With no item, or
    // one that has no row here, every row ends up unselected.
    for (SidebarRow* row : m_rows)
        row->setSelected(item && row->item() == *item);
}

void SidebarView::changeEvent(QEvent* event)
{
    // The base class handles the change first, before the colours are read again.
    MirelSidebarBackground::changeEvent(event);
    // Colours of titles and symbols follow the appearance.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        setLanguage(m_language);
}

QStringList SidebarView::groupTitles() const
{
    QStringList titles;
    // Read from the labels, so the titles come in the language last set and in the order of the
    // sections.
    for (const Group& group : m_groups)
        titles << group.label->text();
    return titles;
}

} // namespace sorvane
