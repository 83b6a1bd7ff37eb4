#pragma once

#include "core/AppInfo.h"
#include "shell/ThemedWidget.h"

#include <QList>
#include <QPointer>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace sorvane {

class AppModel;
class SearchBar;
namespace shell {
class AvailableHeight;
}

// The "Running" page: the inventoried, unprotected applications that run now,
// searchable, each leading to the application on the applications screen or to
// its startup items. It lists applications, not processes, and shows no memory.
// Everything comes from the model; the page owns only its search text.
class RunningAppsView : public shell::ThemedWidget {
    Q_OBJECT

public:
    explicit RunningAppsView(AppModel& model, QWidget* parent = nullptr);

    QString search() const { return m_search; }
    void setSearch(const QString& text);
    // The running applications the search lets through, in the model's order.
    QList<AppInfo> visibleApps() const;
    // The list height for the height the page has on offer (its view's, not
    // its own, which grows with the list): never below 140.
    static int listHeight(int pageHeight);

    SearchBar* searchBar() const { return m_searchBar; }
    QLabel* countLabel() const { return m_count; }
    QScrollArea* listArea() const { return m_listArea; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void refreshColors() override;

private:
    void buildPage();
    void refreshList();
    // The list's least height for the height on offer: its share, and three rows.
    int listMinimum(int available) const;
    QWidget* row(const AppInfo& app);
    QString pair(const QString& english, const QString& chinese) const;

    AppModel& m_model;
    QString m_search;
    QVBoxLayout* m_stack = nullptr;
    QPointer<QWidget> m_page;
    SearchBar* m_searchBar = nullptr;
    QLabel* m_count = nullptr;
    QVBoxLayout* m_listSlot = nullptr;
    QPointer<QWidget> m_listContent;
    QScrollArea* m_listArea = nullptr;
    shell::AvailableHeight* m_available = nullptr;
    // What the list shows, so a refresh that changes none of it builds nothing.
    QString m_listKey;
};

} // namespace sorvane
