#pragma once

#include "core/SidebarItem.h"
#include "shell/MirelSidebarBackground.h"

#include <QList>
#include <optional>

class QLabel;
class QPushButton;

namespace sorvane {

class SidebarProductHeader;
class SidebarRow;

// The navigation column: the brand, the overview row, three titled groups of
// rows and a footer with the reports and settings buttons. It only reports what
// the user chose; the owner of the selection sets it back with setSelection().
class SidebarView : public MirelSidebarBackground {
    Q_OBJECT
public:
    explicit SidebarView(const QString& language, QWidget* parent = nullptr);

    void setLanguage(const QString& language);
    void setSelection(std::optional<SidebarItem> item);

    // The items with a row, top to bottom, and the footer items.
    static QList<SidebarItem> rowItems();
    const QList<SidebarRow*>& rows() const { return m_rows; }
    const QList<QPushButton*>& footerButtons() const { return m_footer; }
    SidebarProductHeader* header() const { return m_header; }
    QStringList groupTitles() const;

signals:
    void itemChosen(SidebarItem item);
    void productHeaderClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Group {
        QString english;
        QString chinese;
        QLabel* label;
    };
    QWidget* section(const QString& english, const QString& chinese, const QList<SidebarItem>& items, QWidget* parent);
    SidebarRow* addRow(SidebarItem item, QWidget* parent);

    QString m_language;
    SidebarProductHeader* m_header;
    QList<SidebarRow*> m_rows;
    QList<Group> m_groups;
    QList<QPushButton*> m_footer;
};

} // namespace sorvane
