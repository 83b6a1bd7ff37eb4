#pragma once

#include "core/CleanupCandidate.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <functional>

namespace sorvane {

class RemovalReviewRow;

// The candidates of a removal review as a list model: each entry knows whether
// it is checked, whether it may be checked (asked afresh at every read) and
// whether its details are open.
class ReviewCandidateModel : public QAbstractListModel {
    Q_OBJECT
public:
    // NamePartRole: the stretch of the file name that tells it from the others', as a QPoint (from, to).
    enum Role { CandidateRole = Qt::UserRole + 1, SelectedRole, CanSelectRole, ExpandedRole, NamePartRole, LastRole };

    explicit ReviewCandidateModel(QObject* parent = nullptr);

    void setCandidates(QList<CleanupCandidate> candidates, std::function<bool(const CleanupCandidate&)> canSelect);
    void setSelectedIDs(const QSet<QString>& ids);
    void setLanguage(const QString& language);
    void setExpanded(int row, bool expanded);
    // The owner's answers to "may this be checked" changed: rows are drawn and measured again.
    void verdictsChanged();
    const QString& language() const { return m_language; }
    const QList<CleanupCandidate>& candidates() const { return m_candidates; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    // The checked state of these rows changed.
    void marksChanged(const QList<int>& rows);

private:
    QList<CleanupCandidate> m_candidates;
    std::function<bool(const CleanupCandidate&)> m_canSelect;
    QSet<QString> m_selected;
    QSet<QString> m_expanded;
    QString m_language;
    QList<std::pair<int, int>> m_nameParts;
};

// Draws the review rows of a list. Only rows on view are drawn (through one
// off-screen row); an open row is a real row widget so its texts can be
// selected. Row heights are kept per width until an input changes.
class ReviewRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ReviewRowDelegate(QListView* view);
    ~ReviewRowDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    void forgetHeights();

signals:
    void checkRequested(const QString& id, bool checked);
    void expandRequested(int row, bool expanded);

private:
    RemovalReviewRow* configuredRenderer(const QModelIndex& index, int width) const;

    QListView* m_view;
    QWidget* m_holder;
    RemovalReviewRow* m_renderer;
    mutable QHash<QString, int> m_heights;
    mutable int m_heightWidth = -1;
};

// The scrolling list of review rows with a divider between rows.
class ReviewCandidateListView : public QListView {
    Q_OBJECT
public:
    explicit ReviewCandidateListView(QWidget* parent = nullptr);
    ReviewCandidateModel* candidateModel() const { return m_model; }
    ReviewRowDelegate* rowDelegate() const { return m_delegate; }
    // The open row's widget, if that row is open.
    RemovalReviewRow* openRow(int row) const;

    // Three rows at least: a short sheet scrolls instead.
    QSize minimumSizeHint() const override;

signals:
    void checkRequested(const QString& id, bool checked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void revealOpenedRow();

    ReviewCandidateModel* m_model;
    ReviewRowDelegate* m_delegate;
    int m_revealRow = -1;
};

} // namespace sorvane
