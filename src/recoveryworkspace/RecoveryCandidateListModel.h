#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>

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

    void setCandidates(QList<Candidate> candidates)
    {
        beginResetModel();
        m_candidates = std::move(candidates);
        endResetModel();
    }
    void setSelection(QSet<QString> selection)
    {
        m_selection = std::move(selection);
        if (!m_candidates.isEmpty())
            emit dataChanged(index(0), index(int(m_candidates.size()) - 1));
    }

    const Candidate& candidate(int row) const { return m_candidates.at(row); }
    bool isSelected(int row) const { return m_selection.contains(m_idOf(m_candidates.at(row))); }
    const QList<Candidate>& candidates() const { return m_candidates; }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_candidates.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_candidates.size())
            return {};
        if (role == Qt::ToolTipRole && m_tooltip)
            return m_tooltip(m_candidates.at(index.row()));
        if (role == Qt::AccessibleTextRole || role == Qt::DisplayRole)
            return m_name(m_candidates.at(index.row()));
        return {};
    }

private:
    Describe m_idOf;
    Describe m_name;
    Describe m_tooltip;
    QList<Candidate> m_candidates;
    QSet<QString> m_selection;
};

} // namespace sorvane
