#pragma once

#include "core/AppInfo.h"
#include "core/SafeCleanupItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>
#include <optional>
#include <utility>

namespace sorvane {

// The cache and installer items of a list, with what their rows show: the
// language and inventory for display names and, in the review sheet, which
// items are checked, which the policy allows (as last judged) and which rows
// are open.
class SafeCleanupItemListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // GoneRole: refused because the file is no longer there.
    enum Role { SelectedRole = Qt::UserRole + 1, AllowedRole, GoneRole, ExpandedRole };

    explicit SafeCleanupItemListModel(QObject* parent = nullptr);

    // Each setter resets or redraws only when its value changed.
    void setItems(const QList<SafeCleanupItem>& items);
    void setApps(const QList<AppInfo>& apps);
    void setLanguage(const QString& language);
    void setSelectedIDs(const QSet<QString>& ids);
    void setVerdicts(const QHash<QString, bool>& allowed, const QSet<QString>& gone = {});
    void setExpanded(int row, bool expanded);

    const QList<SafeCleanupItem>& items() const { return m_items; }
    const QList<AppInfo>& apps() const { return m_apps; }
    const QString& language() const { return m_language; }
    QString displayName(int row) const;
    // The stretch of the row's name that tells it from the other rows' names.
    std::pair<int, int> namePart(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    void layoutInputsChanged();

private:
    void redrawAll();

    QList<SafeCleanupItem> m_items;
    QList<AppInfo> m_apps;
    QString m_language;
    QSet<QString> m_selected;
    QHash<QString, bool> m_allowed;
    QSet<QString> m_gone;
    QSet<QString> m_expanded;
    // Worked out when first asked after the names changed.
    mutable std::optional<QList<std::pair<int, int>>> m_nameParts;
};

// Draws the rows of a cache and installer list; no row is a widget of its own
// (an open row of the review sheet gets one selectable path field).
class SafeCleanupItemRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `selectable`: the review sheet's rows, with checkbox and details; otherwise
    // the screen's rows, with symbol, chip, path and note.
    SafeCleanupItemRowDelegate(QListView* view, bool selectable);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    void forgetHeights() { m_heights.clear(); }

    // Where the checkbox of a sheet row lies within the row's rectangle.
    static QRect checkboxRect(const QRect& row);
    // The note a screen row shows: a fixed text per category in Chinese.
    static QString note(const SafeCleanupItem& item, const QString& language);
    // Why a sheet row is locked, in place of its category.
    static QString refusalText(bool gone, const QString& language);

signals:
    void checkRequested(const QString& id, bool checked);
    void expandRequested(int row, bool expanded);

private:
    int textWidth(int rowWidth) const;
    void paintScreenRow(QPainter* painter, const QRect& rect, const QModelIndex& index) const;
    void paintSheetRow(QPainter* painter, const QRect& rect, const QModelIndex& index) const;

    QListView* m_view;
    bool m_selectable;
    mutable QHash<QString, int> m_heights;
};

// The lazily drawn list itself; a divider follows every row.
class SafeCleanupItemListView : public QListView {
    Q_OBJECT
public:
    explicit SafeCleanupItemListView(bool selectable, QWidget* parent = nullptr);
    SafeCleanupItemListModel* itemModel() const { return m_model; }
    SafeCleanupItemRowDelegate* rowDelegate() const { return m_delegate; }

    // Three rows at least: a short window scrolls the page instead.
    QSize minimumSizeHint() const override;

signals:
    void checkRequested(const QString& id, bool checked);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SafeCleanupItemListModel* m_model;
    SafeCleanupItemRowDelegate* m_delegate;
    bool m_selectable;
};

} // namespace sorvane
