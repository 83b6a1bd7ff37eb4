#pragma once

#include "cleanupscreens/SafeCleanupFilter.h"
#include "core/SafeCleanupItem.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace sorvane {

class AppModel;
class EmptyStateCard;
class ProgressStatusRow;
class SafeCleanupCategoryCard;
class SafeCleanupItemListView;
class SafeCleanupReviewSheet;
class SafeCleanupTotalCard;
class ScanPlaceholderList;
class SearchBar;
class SegmentedPicker;

// The cache and installer cleanup screen: what the model's scan found (installers
// in Downloads, old user logs and caches) in a total card, a card per category
// and a list narrowed by category and search; "Review cleanup list" opens the
// review sheet with exactly the items the list shows. Scans on its first showing.
class SafeCleanupView : public QWidget {
    Q_OBJECT
public:
    explicit SafeCleanupView(AppModel* model, QWidget* parent = nullptr);
    ~SafeCleanupView() override;

    SafeCleanupFilter filter() const { return m_filter; }
    void setFilter(SafeCleanupFilter filter);
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);

    // Derived anew at every use.
    QList<SafeCleanupItem> filteredItems() const;
    qint64 filteredBytes() const;
    QList<SafeCleanupItem> items(SafeCleanupItem::Category category) const;
    QString summaryText() const;
    QString searchSummaryText() const;

    void rescan();
    void review();
    SafeCleanupReviewSheet* presentedReviewSheet() const;

    // Widgets on view, for tests.
    SafeCleanupTotalCard* totalCard() const { return m_totalCard; }
    SafeCleanupCategoryCard* categoryCard(SafeCleanupItem::Category category) const;
    SafeCleanupItemListView* list() const { return m_list; }
    QPushButton* rescanButton() const { return m_rescan; }
    QPushButton* reviewButton() const { return m_review; }
    SearchBar* searchBar() const { return m_search; }
    SegmentedPicker* filterPicker() const { return m_picker; }
    QWidget* currentContent() const;
    QString listTitle() const;
    QString actionMessageText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    QPointer<AppModel> m_model;
    SafeCleanupFilter m_filter = SafeCleanupFilter::all;
    QString m_searchText;
    QPointer<SafeCleanupReviewSheet> m_sheet;
    QTimer m_refreshTimer;

    QLabel* m_title;
    QLabel* m_subtitle;
    SafeCleanupTotalCard* m_totalCard;
    QList<SafeCleanupCategoryCard*> m_categoryCards;
    QLabel* m_listTitle;
    QLabel* m_summary;
    SegmentedPicker* m_picker;
    QPushButton* m_rescan;
    QPushButton* m_review;
    SearchBar* m_search;
    QLabel* m_searchSummary;
    QStackedWidget* m_content;
    ScanPlaceholderList* m_placeholder = nullptr;
    EmptyStateCard* m_empty = nullptr;
    SafeCleanupItemListView* m_list;
    QLabel* m_actionMessage;
    ProgressStatusRow* m_progress;
};

} // namespace sorvane
