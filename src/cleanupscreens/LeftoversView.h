#pragma once

#include "core/LeftoverGroup.h"
#include "shell/LeftoverFilter.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace sorvane {

class AppModel;
class LeftoverCleanupSheet;
class LeftoverGroupListView;
class ProgressStatusRow;
class SearchBar;
class SegmentedPicker;

// The leftovers screen: groups of files under the user's Library whose
// identifier no installed application owns. It never scans by being shown: the
// permission card's button starts the first scan. The selected group is the
// model's, so it survives leaving the screen; "Review Leftovers" opens the
// cleanup sheet for the selected visible group.
class LeftoversView : public QWidget {
    Q_OBJECT
public:
    explicit LeftoversView(AppModel* model, QWidget* parent = nullptr);
    ~LeftoversView() override;

    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    LeftoverFilter filter() const { return m_filter; }
    void setFilter(LeftoverFilter filter);

    // Derived anew at every use.
    QList<LeftoverGroup> filteredLeftovers() const;
    std::optional<LeftoverGroup> selectedVisibleLeftover() const;
    QString searchSummaryText() const;
    // The selection rule run when the search, the kind or the groups change.
    void syncSelectionWithSearch();

    void scan();
    void chooseGroup(const LeftoverGroup& group);
    void reviewLeftovers();
    LeftoverCleanupSheet* presentedSheet() const;

    // What the content shows, for tests: "permission", "scanning", "nothingFound",
    // "noMatch" or "groups".
    QString contentState() const;
    QWidget* permissionCard() const;
    LeftoverGroupListView* groupList() const { return m_list; }
    QPushButton* rescanButton() const { return m_rescan; }
    QString detailText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void rebuildContent(const QString& state);

    QPointer<AppModel> m_model;
    QString m_searchText;
    LeftoverFilter m_filter = LeftoverFilter::all;
    QPointer<LeftoverCleanupSheet> m_sheet;
    QList<LeftoverGroup> m_seenLeftovers;
    QTimer m_refreshTimer;
    QString m_state;
    QString m_language;

    QLabel* m_title;
    QLabel* m_subtitle;
    QVBoxLayout* m_contentLayout;
    QWidget* m_content = nullptr;
    // Pieces of the groups state (kept while it lasts).
    QWidget* m_groupsPart = nullptr;
    SearchBar* m_search = nullptr;
    QLabel* m_searchSummary = nullptr;
    QPushButton* m_rescan = nullptr;
    SegmentedPicker* m_picker = nullptr;
    QWidget* m_noMatch = nullptr;
    LeftoverGroupListView* m_list = nullptr;
    QWidget* m_detail = nullptr;
    QLabel* m_detailFirst = nullptr;
    QLabel* m_detailAdvice = nullptr;
    QHBoxLayout* m_pills = nullptr;
    QPushButton* m_review = nullptr;
    QLabel* m_actionMessage;
    ProgressStatusRow* m_progress;
};

} // namespace sorvane
