/*
 * Turns repair jobs into painted list rows. RepairQueueListModel keeps a snapshot of the
 * AppModel's jobs and selected ID, and sync() must be called after each change for the view to
 * notice it. RepairQueueRowDelegate then paints each row straight from that snapshot, with the row
 * helpers choosing the words and the place of the remove button. That button is only pixels, not a
 * widget, so whoever handles clicks has to use the same removeButtonRect() as the painter.
 */
#include "repairworkspace/RepairQueueRow.h"

#include "core/AppLanguage.h"
#include "core/AppTheme.h"
#include "model/AppModel.h"
#include "repair/FileRepairKind.h"
#include "repair/RepairTaskPhase.h"
#include "shell/KeyboardList.h"
#include "shell/ShellStyle.h"
#include "shell/SymbolImage.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace sorvane {

namespace RepairQueueRow {

namespace {
// False as well while the job has no diagnostic yet.
bool readCheckPassed(const FileRepairJob& job)
{
    return job.diagnostic && job.diagnostic->archiveReadCheckPassed();
}
} // namespace

QString statusLine(const FileRepairJob& job, const QString& language)
{
    if (job.phase == RepairTaskPhase::ready) {
        if (readCheckPassed(job))
            return pickText(language, QStringLiteral("No structural damage detected"), QStringLiteral("未发现结构损坏"));
        return title(job.phase, language);
    }
    // The model writes its status texts in English only.
    return isSimplifiedChinese(language) ? title(job.phase, language) : job.statusText;
}

// Makes the same exception for a passed read check as statusLine(), so badge and status line can't
// contradict each other on a ready job.
QString badgeWord(const FileRepairJob& job, const QString& language)
{
    if (job.phase == RepairTaskPhase::ready && readCheckPassed(job))
        return pickText(language, QStringLiteral("Readable"), QStringLiteral("读取正常"));
    return title(job.phase, language);
}

// These phases get a progress bar, which in paint() takes the place of the second status line.
bool showsProgress(const FileRepairJob& job)
{
    return job.phase == RepairTaskPhase::diagnosing || job.phase == RepairTaskPhase::repairing
        || job.phase == RepairTaskPhase::verifying;
}

QRect removeButtonRect(const QRect& rowRect)
{
    const int size = 22;
    // The + 1 is there because QRect::right() is the last pixel inside the rectangle. For a row
    // from 0 with width 300, right() is 299 and the button starts at 268, covers 268 to 289 and
    // leaves 10 pixels free.
    return {rowRect.right() - 10 - size + 1, rowRect.top() + (rowHeight - size) / 2, size, size};
}

} // namespace RepairQueueRow

RepairQueueListModel::RepairQueueListModel(AppModel& model, QObject* parent) : QAbstractListModel(parent), m_model(model)
{
    sync();
}

int RepairQueueListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_jobs.size());
}

QVariant RepairQueueListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_jobs.size())
        return {};
    const FileRepairJob& job = m_jobs.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return job.title();
    // False for every row when no job is selected.
    case SelectedRole: return m_selected && *m_selected == job.id;
    default: return {};
    }
}

void RepairQueueListModel::sync()
{
    const QList<FileRepairJob>& jobs = m_model.repairJobs();
    const std::optional<FileRepairJob> selected = m_model.selectedRepairJob();
    const std::optional<QUuid> selectedID = selected ? std::optional<QUuid>(selected->id) : std::nullopt;

    // Checks whether the known rows are still the start of the new queue, by ID and in order. From
    // A, B to A, B, C the rows can stay and one is added; A, C or B, A or just A needs a reset. An
    // empty snapshot passes, so the first jobs count as added.
    bool sameIdentities = jobs.size() >= m_jobs.size();
    for (qsizetype i = 0; sameIdentities && i < m_jobs.size(); ++i)
        sameIdentities = jobs.at(i).id == m_jobs.at(i).id;
    if (!sameIdentities) {
        // A removed or reordered job invalidates the row numbers the view holds, and a reset makes
        // it drop them all. The other path avoids this because a reset also loses the view's
        // current row.
        beginResetModel();
        m_jobs = jobs;
        m_selected = selectedID;
        endResetModel();
        return;
    }
    const qsizetype old = m_jobs.size();
    // Rows already shown: repaint the whole range once; the delegate reads each job.
    m_jobs = jobs;
    m_selected = selectedID;
    // Sent even if nothing visible changed, as the jobs' contents aren't compared. With no old
    // rows there is no range to report.
    if (old > 0)
        emit dataChanged(index(0), index(int(old) - 1));
    if (jobs.size() > old) {
        beginInsertRows({}, int(old), int(jobs.size()) - 1);
        endInsertRows();
    }
}

RepairQueueRowDelegate::RepairQueueRowDelegate(AppModel& model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

QSize RepairQueueRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The gap belongs to the item's height, while paint() leaves it empty; that is what separates
    // the rows.
    return {option.rect.width(), RepairQueueRow::rowHeight + RepairQueueRow::rowGap};
}

void RepairQueueRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* list = qobject_cast<const RepairQueueListModel*>(index.model());
    // The row needs the whole job, which the roles don't carry, so under a different model, such
    // as a proxy, nothing is drawn.
    if (!list)
        return;
    const FileRepairJob& job = list->job(index.row());
    const bool selected = index.data(RepairQueueListModel::SelectedRole).toBool();
    const QString language = m_model.language();
    // The list's own palette is its transparent style sheet's; the window's tells the appearance.
    const QPalette palette = option.widget ? option.widget->window()->palette() : QApplication::palette();
    const QColor blue = AppTheme::blue().resolved(palette);
    const QColor tintColor = tint(job.phase).resolved(palette);
    auto faded = [](QColor color, double opacity) {
        color.setAlphaF(float(opacity));
        return color;
    };

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row(option.rect.left(), option.rect.top(), option.rect.width(), RepairQueueRow::rowHeight);
    QPainterPath shape;
    // The half-pixel inset centres the one-pixel outline on whole pixels, so it stays sharp and
    // inside the row.
    shape.addRoundedRect(QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter->fillPath(shape, selected ? faded(blue, 0.12) : AppTheme::surface().resolved(palette));
    painter->setPen(QPen(selected ? faded(blue, 0.4) : AppTheme::border().resolved(palette), 1));
    painter->drawPath(shape);

    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The kind is known only from the diagnosis; until then a plain document symbol stands in.
    const QString symbol = job.diagnostic ? systemImage(job.diagnostic->kind) : QStringLiteral("doc");
    const int left = row.left() + 10;
    painter->drawPixmap(left + 4, row.top() + (RepairQueueRow::rowHeight - 18) / 2,
                        shell::SymbolImage::pixmap(symbol, 18, tintColor, dpr));

    // Badge and remove control on the right, the texts in between.
    const QRect remove = RepairQueueRow::removeButtonRect(row);
    // Five off each side of the 22-pixel button leaves 12, the size the symbol is rendered at, so
    // it isn't scaled.
    painter->drawPixmap(remove.adjusted(5, 5, -5, -5),
                        shell::SymbolImage::pixmap(QStringLiteral("xmark"), 12,
                                                   palette.color(QPalette::PlaceholderText), dpr));
    const QFont badgeFont = shell::textFont(shell::TextStyle::caption2, QFont::DemiBold);
    const QString badge = RepairQueueRow::badgeWord(job, language);
    const QFontMetrics badgeMetrics(badgeFont);
    const int badgeWidth = badgeMetrics.horizontalAdvance(badge) + 14;
    const int badgeHeight = badgeMetrics.height() + 8;
    // Laid out from the right: the badge is as wide as its word and ends 10 pixels before the
    // remove button, and the texts get what remains.
    const QRect badgeRect(remove.left() - 10 - badgeWidth, row.top() + (RepairQueueRow::rowHeight - badgeHeight) / 2,
                          badgeWidth, badgeHeight);
    painter->setPen(Qt::NoPen);
    painter->setBrush(faded(tintColor, 0.1));
    painter->drawRoundedRect(badgeRect, badgeHeight / 2.0, badgeHeight / 2.0);
    painter->setFont(badgeFont);
    painter->setPen(tintColor);
    painter->drawText(badgeRect, Qt::AlignCenter, badge);

    const int textLeft = left + 26 + 10;
    // In a row from 0 with width 400 the remove button starts at 368; a badge 60 wide then starts
    // at 298, and the text from 46 gets 242 pixels. The lower bound keeps the width positive when
    // a long badge meets a narrow column.
    const int textWidth = std::max(10, badgeRect.left() - 10 - textLeft);
    const QFont titleFont = shell::textFont(shell::TextStyle::subheadline, QFont::DemiBold);
    const QFont statusFont = shell::textFont(shell::TextStyle::caption);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics statusMetrics(statusFont);
    const bool progress = RepairQueueRow::showsProgress(job);
    const int statusLines = progress ? 1 : 2;
    int y = row.top() + 10;
    painter->setFont(titleFont);
    painter->setPen(palette.color(QPalette::WindowText));
    painter->drawText(QRect(textLeft, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(job.title(), Qt::ElideMiddle, textWidth));
    y += titleMetrics.height() + 4;
    painter->setFont(statusFont);
    painter->setPen(palette.color(QPalette::PlaceholderText));
    const QString status = RepairQueueRow::statusLine(job, language);
    // At most two lines: the rest of the text is cut with an ellipsis.
    QString first = status;
    QString rest;
    // Only a status that is too wide, with two lines to fill, is split; otherwise it stays whole
    // in the first line.
    if (statusMetrics.horizontalAdvance(status) > textWidth && statusLines == 2) {
        int cut = int(status.size());
        // Steps back one space at a time until the beginning fits. "Archive index is damaged" is
        // tried at 24 characters, then 16, then 13, which gives "Archive index" and "is damaged".
        // Each search starts before the current cut, so the loop ends.
        while (cut > 0 && statusMetrics.horizontalAdvance(status.left(cut)) > textWidth)
            cut = int(status.lastIndexOf(QLatin1Char(' '), cut - 1));
        // No break fits, as with a long first word or Chinese text without spaces. The whole text
        // then stays in the first line and is cut there with an ellipsis.
        if (cut <= 0)
            cut = int(status.size());
        first = status.left(cut);
        rest = status.mid(cut).trimmed();
    }
    painter->drawText(QRect(textLeft, y, textWidth, statusMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      statusMetrics.elidedText(first, Qt::ElideRight, textWidth));
    y += statusMetrics.height();
    if (!rest.isEmpty()) {
        painter->drawText(QRect(textLeft, y, textWidth, statusMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          statusMetrics.elidedText(rest, Qt::ElideRight, textWidth));
        y += statusMetrics.height();
    }
    if (progress) {
        // Placed from the running y, so the bar follows the font's height and sits 5 pixels under
        // the status line.
        const QRectF track(textLeft, y + 5, textWidth, 4);
        painter->setPen(Qt::NoPen);
        painter->setBrush(AppTheme::chip().resolved(palette));
        painter->drawRoundedRect(track, 2, 2);
        painter->setBrush(blue);
        // Clamped so that a value outside 0 to 1 can't draw beyond the track; 0.25 on a track of
        // 242 fills 60.5 pixels.
        painter->drawRoundedRect(QRectF(track.left(), track.top(), track.width() * std::clamp(job.progress, 0.0, 1.0),
                                        track.height()),
                                 2, 2);
    }
    // The painter is shared between rows, so pen, brush and font go back before the focus mark is
    // drawn. The mark uses the row without its gap and the same corner radius of 12 as the
    // outline.
    painter->restore();
    shell::paintKeyboardFocus(painter, option, QRect(option.rect.topLeft(), QSize(option.rect.width(), RepairQueueRow::rowHeight)), 12);
}

} // namespace sorvane
