#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace sorvane {

// The rows of one lane's candidate list: the candidates in the lane's order and
// whether each is ticked. Views ask for rows only as they come into view, so a
// list of tens of thousands of candidates costs no widget per row.
template <typename Candidate>
class RecoveryCandidateListModel : public QAbstractListModel {
public:
    using Describe = std::function<QString(const Candidate&)>;

    RecoveryCandidateListModel(Describe idOf, Describe name, Describe tooltip, QObject* parent = nullptr)
        : QAbstractListModel(parent), m_idOf(std::move(idOf)), m_name(std::move(name)), m_tooltip(std::move(tooltip))
    {
    }

    // All candidates are rows unless `shown` names the ones that are, by their
    // place in `candidates` (the list itself is shared, not copied).
    void setCandidates(QList<Candidate> candidates, std::optional<QList<int>> shown = std::nullopt)
    {
        beginResetModel();
        m_candidates = std::move(candidates);
        m_shown = std::move(shown);
        endResetModel();
    }
    void setSelection(QSet<QString> selection)
    {
        m_selection = std::move(selection);
        if (rowCount() > 0)
            emit dataChanged(index(0), index(rowCount() - 1));
    }

    const Candidate& candidate(int row) const { return m_candidates.at(m_shown ? m_shown->at(row) : row); }
    bool isSelected(int row) const { return m_selection.contains(m_idOf(candidate(row))); }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_shown ? m_shown->size() : m_candidates.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        if (role == Qt::ToolTipRole && m_tooltip)
            return m_tooltip(candidate(index.row()));
        if (role == Qt::AccessibleTextRole || role == Qt::DisplayRole)
            return m_name(candidate(index.row()));
        return {};
    }

private:
    Describe m_idOf;
    Describe m_name;
    Describe m_tooltip;
    QList<Candidate> m_candidates;
    std::optional<QList<int>> m_shown;
    QSet<QString> m_selection;
};

} // namespace sorvane
