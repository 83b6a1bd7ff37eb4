#pragma once

#include "core/CleanupReport.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace sorvane {

class AppModel;
class EmptyStateCard;
class HistoryReportRow;
class SearchBar;

// The cleanup history ("Reports"): every report of the model, newest first,
// searchable, each with its folded lists of moved and failed items, and the
// button that empties the whole history. It reads the model and writes only
// through that button.
class HistoryView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryView(AppModel& model, QWidget* parent = nullptr);

    // The reports the query finds, in the model's order: by the report's own
    // search, or by what the screen shows in the language (name, date, status).
    static QList<CleanupReport> filteredReports(const QList<CleanupReport>& reports, const QString& query,
                                                const QString& language);
    // The count line beside the search field.
    QString searchSummaryText() const;

    // Empties the history when the empty list can be saved; otherwise says so
    // through the model's result and keeps the reports, which are still on disk.
    void clearHistory();

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    SearchBar* searchBar() const { return m_search; }
    QPushButton* clearButton() const { return m_clear; }
    // The rows in the list, top to bottom (built a batch at a time).
    QList<HistoryReportRow*> shownRows() const;
    bool showsNoReportsCard() const;
    bool showsNoMatchCard() const;
    bool showsList() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    QString pair(const QString& english, const QString& chinese) const;
    void refreshTexts();
    void refreshReports();
    void applyFilter();
    void showMoreRows();
    HistoryReportRow* rowFor(const CleanupReport& report);

    QPointer<AppModel> m_model;
    QString m_searchText;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_noReports = nullptr;
    QLabel* m_noReportsTitle = nullptr;
    QLabel* m_noReportsHint = nullptr;
    QWidget* m_searchRow = nullptr;
    SearchBar* m_search = nullptr;
    QLabel* m_summary = nullptr;
    QVBoxLayout* m_noMatchBox = nullptr;
    EmptyStateCard* m_noMatch = nullptr;
    QWidget* m_listCard = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QWidget* m_spacer = nullptr;
    QPushButton* m_clear = nullptr;
    QHash<QUuid, HistoryReportRow*> m_rowsByID;
    QList<CleanupReport> m_filtered;
    qsizetype m_shownCount = 0;
};

} // namespace sorvane
