#include "shell/PageLists.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLayout>
#include <QListView>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace sorvane::shell {

namespace {

// The minimum height a list had of its own before it was made as tall as its rows.
constexpr char ownMinimum[] = "sorvaneOwnMinimumHeight";
// The minimum height it was given then.
constexpr char givenMinimum[] = "sorvaneRowsMinimumHeight";
// What the reckoning of its rows' height fell short by.
constexpr char shortfall[] = "sorvaneRowsShortfall";
// A scroll area of rows that is a list.
constexpr char pageList[] = "sorvanePageList";

bool insideList(const QWidget* widget, const QWidget* content)
{
    for (const QWidget* up = widget->parentWidget(); up && up != content; up = up->parentWidget())
        if (qobject_cast<const QListView*>(up) || qobject_cast<const QScrollArea*>(up))
            return true;
    return false;
}

// The height all rows of `list` take, or -1 where it cannot tell.
int rowsHeight(const QAbstractScrollArea* list)
{
    const int chrome = list->height() - list->viewport()->height();
    if (const auto* view = qobject_cast<const QListView*>(list)) {
        const QAbstractItemModel* model = view->model();
        if (!model || view->isWrapping())
            return -1;
        const int rows = model->rowCount(view->rootIndex());
        if (rows == 0)
            return chrome;
        if (view->verticalScrollMode() == QAbstractItemView::ScrollPerPixel) {
            const QRect last = view->visualRect(model->index(rows - 1, view->modelColumn(), view->rootIndex()));
            return last.bottom() + 1 + view->verticalScrollBar()->value() + view->spacing() + chrome;
        }
        int height = chrome;
        for (int row = 0; row < rows; ++row)
            height += view->sizeHintForRow(row) + 2 * view->spacing();
        return height;
    }
    if (const auto* area = qobject_cast<const QScrollArea*>(list); area && area->widget() && area->widgetResizable()) {
        const QWidget* rows = area->widget();
        // At the width it has without its own scroll bar, which it then no longer needs.
        const QScrollBar* bar = area->verticalScrollBar();
        const int width = area->viewport()->width() + (bar->isVisibleTo(area) ? bar->width() : 0);
        // Measured at that width alone: a wrapping text's least size follows
        // the width it had last, which would make the list flip between two heights.
        if (rows->hasHeightForWidth())
            return rows->heightForWidth(width) + chrome;
        return std::max(rows->sizeHint().height(), rows->minimumSizeHint().height()) + chrome;
    }
    return -1;
}

class ListsFollowPage : public QObject {
public:
    explicit ListsFollowPage(QScrollArea* page) : QObject(page), m_page(page)
    {
        setObjectName(QStringLiteral("pageListsFollow"));
        page->viewport()->installEventFilter(this);
        follow(page->widget());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
            if (watched == m_page->viewport())
                QMetaObject::invokeMethod(this, [this] { follow(m_page->widget()); }, Qt::QueuedConnection);
            break;
        case QEvent::Resize:
        case QEvent::LayoutRequest:
        case QEvent::Show:
        case QEvent::Hide:
            schedule();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void follow(QWidget* content)
    {
        if (content == m_content)
            return;
        m_content = content;
        if (content)
            content->installEventFilter(this);
        schedule();
    }

    QList<QAbstractScrollArea*> lists()
    {
        QList<QAbstractScrollArea*> found;
        for (QAbstractScrollArea* list : m_content->findChildren<QAbstractScrollArea*>()) {
            // List views, and scroll areas of rows that took their least height as lists.
            if (!qobject_cast<QListView*>(list) && !list->property(pageList).toBool())
                continue;
            if (list->window() != m_content->window() || insideList(list, m_content))
                continue;
            // Rows that come or go and a list that shows or hides call for another look.
            connect(list->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ListsFollowPage::schedule, Qt::UniqueConnection);
            list->installEventFilter(this);
            if (!list->isVisibleTo(m_content))
                continue;
            // A list of a fixed height keeps it.
            if (list->maximumHeight() < QWIDGETSIZE_MAX)
                continue;
            found << list;
        }
        return found;
    }

    static bool given(const QAbstractScrollArea* list) { return list->property(givenMinimum).isValid(); }
    static int own(const QAbstractScrollArea* list) { return list->property(ownMinimum).toInt(); }

    static void giveRows(QAbstractScrollArea* list, int rows)
    {
        if (!given(list))
            list->setProperty(ownMinimum, list->minimumHeight());
        const int wanted = std::max(rows, own(list));
        list->setProperty(givenMinimum, wanted);
        if (list->minimumHeight() != wanted)
            list->setMinimumHeight(wanted);
    }

    static void restoreOwn(QAbstractScrollArea* list)
    {
        if (!given(list))
            return;
        const int minimum = own(list);
        list->setProperty(givenMinimum, QVariant());
        list->setProperty(ownMinimum, QVariant());
        list->setProperty(shortfall, QVariant());
        list->setMinimumHeight(minimum);
    }

    // Once, with the events already posted: a page settles in the same turn.
    void schedule()
    {
        if (m_pending)
            return;
        m_pending = true;
        QMetaObject::invokeMethod(this, &ListsFollowPage::fit, Qt::QueuedConnection);
    }

    void fit()
    {
        m_pending = false;
        if (!m_content || !m_content->layout())
            return;
        QLayout* layout = m_content->layout();
        const QList<QAbstractScrollArea*> all = lists();
        for (QAbstractScrollArea* list : all) {
            // A screen that set a minimum of its own since: that one is the list's own now.
            if (given(list) && list->minimumHeight() != list->property(givenMinimum).toInt()) {
                list->setProperty(givenMinimum, QVariant());
                list->setProperty(ownMinimum, QVariant());
            }
        }
        // The width the content has without the page's scroll bar: what fits there decides.
        const QScrollBar* bar = m_page->verticalScrollBar();
        const int width = m_page->viewport()->width() + (bar->isVisibleTo(m_page) ? bar->width() : 0);
        int least = layout->hasHeightForWidth() ? layout->totalMinimumHeightForWidth(width) : layout->totalMinimumSize().height();
        // Less what the lists made as tall as their rows add to it.
        for (const QAbstractScrollArea* list : all)
            if (given(list))
                least -= std::max(0, list->minimumHeight() - std::max(own(list), list->minimumSizeHint().height()));
        const bool pageScrolls = least > m_page->viewport()->height();

        for (QAbstractScrollArea* list : all) {
            const int before = list->minimumHeight();
            int rows = pageScrolls ? rowsHeight(list) : -1;
            // Given its rows' height and still scrolling: the reckoning fell
            // short (a text's least size beyond its wrapped height); what is left
            // is added, and kept while the page scrolls, so the list grows once.
            if (rows >= 0 && given(list)) {
                int shortBy = list->property(shortfall).toInt();
                if (const int beyond = list->verticalScrollBar()->maximum(); beyond > 0) {
                    const int chrome = list->height() - list->viewport()->height();
                    shortBy = std::max(shortBy, list->viewport()->height() + beyond + chrome - rows);
                    list->setProperty(shortfall, shortBy);
                }
                rows += shortBy;
            }
            if (rows >= 0)
                giveRows(list, rows);
            else
                restoreOwn(list);
            // Every box between the list and the page measures it again (a
            // stack of pages keeps its children's sizes otherwise).
            if (list->minimumHeight() != before)
                for (QWidget* up = list->parentWidget(); up && up != m_content; up = up->parentWidget())
                    up->updateGeometry();
        }
    }

    QScrollArea* m_page;
    QPointer<QWidget> m_content;
    bool m_pending = false;
};

} // namespace

void setOwnListMinimum(QAbstractScrollArea* list, int height)
{
    list->setProperty(pageList, true);
    if (!list->property(givenMinimum).isValid()) {
        if (list->minimumHeight() != height)
            list->setMinimumHeight(height);
        return;
    }
    // As tall as its rows now: its own least is kept for when its page fits again.
    if (list->property(ownMinimum).toInt() == height)
        return;
    list->setProperty(ownMinimum, height);
    const int wanted = std::max(list->property(givenMinimum).toInt(), height);
    list->setProperty(givenMinimum, wanted);
    list->setMinimumHeight(wanted);
}

void scrollListsWithPage(QScrollArea* page)
{
    if (!page->findChild<QObject*>(QStringLiteral("pageListsFollow"), Qt::FindDirectChildrenOnly))
        new ListsFollowPage(page);
}

} // namespace sorvane::shell
