#pragma once

#include "core/AdaptiveColor.h"
#include "recovery/FATDeletedRecoveryEngine.h"
#include "recovery/RecoveryCandidate.h"
#include "recoveryworkspace/RecoveryCandidateListModel.h"

#include <QStyledItemDelegate>

namespace sorvane {

using RecoveryCandidateRows = RecoveryCandidateListModel<RecoveryCandidate>;
using DeletedRecoveryCandidateRows = RecoveryCandidateListModel<FATDeletedRecoveryEngine::Candidate>;

// Row geometry both lanes share: check box, kind symbol, text, fixed columns.
namespace RecoveryRowLayout {
inline constexpr int spacing = 10;
inline constexpr int padding = 10;
inline constexpr int checkBox = 17;
inline constexpr int kindColumn = 20;
inline constexpr int readableSizeColumn = 82;
inline constexpr int confidenceColumn = 104;
inline constexpr int deletedSizeColumn = 98;
// Where the text column starts.
inline constexpr int textStart = padding + checkBox + spacing + kindColumn + spacing;
} // namespace RecoveryRowLayout

// Draws one still-readable file: check box, kind symbol, name (two lines at
// most) over "<kind> · <modified>", and the size.
class RecoveryCandidateRow : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int height = 54;
    explicit RecoveryCandidateRow(const RecoveryCandidateRows& rows, QObject* parent = nullptr);

    static QString detailLine(const RecoveryCandidate& candidate);
    static QString tooltip(const RecoveryCandidate& candidate);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const RecoveryCandidateRows& m_rows;
};

// Draws one deleted-file candidate: check box, kind symbol in orange, name over
// the evidence text, the confidence label and the size.
class DeletedRecoveryCandidateRow : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int height = 46;
    explicit DeletedRecoveryCandidateRow(const DeletedRecoveryCandidateRows& rows, QObject* parent = nullptr);

    static AdaptiveColor confidenceColor(FATDeletedRecoveryEngine::Confidence confidence);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const DeletedRecoveryCandidateRows& m_rows;
};

} // namespace sorvane
