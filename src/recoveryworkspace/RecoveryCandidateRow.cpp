/*
 * Paints the rows of the two recovery lists: files that can still be read and candidates found
 * among deleted entries. Both delegates use the index only for its row number and take the
 * candidate and its tick from the rows object they were given. paintLeading draws what the two
 * share, then each paint method works out its columns from the right edge inwards and gives the
 * text what is left. Painter state is saved after the row check and restored before the keyboard
 * focus is drawn.
 */
#include "recoveryworkspace/RecoveryCandidateRow.h"

#include "core/AppTheme.h"
#include "core/SystemColors.h"
#include "shell/KeyboardList.h"
#include "shell/ShellStyle.h"
#include "shell/SymbolImage.h"

#include <QFontDatabase>
#include <QPainter>
#include <QTextLayout>

namespace sorvane {

namespace {

using namespace RecoveryRowLayout;

QColor resolved(const AdaptiveColor& color, const QStyleOptionViewItem& option)
{
    // Resolved at paint time against the option's palette, so a palette change shows at the next
    // repaint without any cached colour to update.
    return color.resolved(option.palette);
}

// Background, separator, check box and kind symbol.
void paintLeading(QPainter& painter, const QStyleOptionViewItem& option, bool selected, const QString& kindSymbol,
                  const AdaptiveColor& kindColor, int separatorIndent)
{
    // Leaves the painter's pen on the border colour, so callers must set their own pen before
    // drawing text.
    const QRect row = option.rect;
    if (selected)
        painter.fillRect(row, resolved(AppTheme::blue().withOpacity(0.08), option));
    painter.setPen(QPen(resolved(AppTheme::border(), option), 1));
    // QRect::bottom() is top + height - 1, so the added half centres the 1-pixel line on the row's
    // last pixel line. A row at y 0 with height 54 has bottom 53, and the line at 53.5 covers
    // exactly that pixel line instead of blurring over two.
    painter.drawLine(QPointF(row.left() + separatorIndent, row.bottom() + 0.5), QPointF(row.right(), row.bottom() + 0.5));
    // The device's pixel ratio goes into each symbol so that it is rendered at the density of the
    // screen it lands on.
    const qreal ratio = painter.device()->devicePixelRatioF();
    const int midY = row.center().y();
    const QPixmap box = selected
        ? shell::SymbolImage::pixmap(QStringLiteral("checkmark.square.fill"), checkBox, resolved(AppTheme::blue(), option), ratio)
        : shell::SymbolImage::pixmap(QStringLiteral("square"), checkBox, resolved(SystemColors::secondary(), option), ratio);
    painter.drawPixmap(QPoint(row.left() + padding, midY - checkBox / 2), box);
    const QPixmap kind = shell::SymbolImage::pixmap(kindSymbol, 16, resolved(kindColor, option), ratio);
    // Centres the 16-pixel symbol in the 20-pixel kind column with 2 pixels on each side: its left
    // edge is 10 + 17 + 10 + 2 = 39 from the row's left.
    painter.drawPixmap(QPoint(row.left() + padding + checkBox + spacing + 2, midY - 8), kind);
}

// Up to `lines` lines of `text` in `rect`'s width, the last one cut at its end.
void drawWrapped(QPainter& painter, const QRect& rect, const QFont& font, const QString& text, int lines)
{
    // The layout serves only to find the line breaks. The pieces are collected as strings first
    // and drawn afterwards, one metrics.height() apart.
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList shown;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        // The text is used up before the line limit, so fewer lines are drawn.
        if (!line.isValid())
            break;
        // The width decides where this line ends, so it must be set before textLength() is read or
        // the next line is created.
        line.setLineWidth(rect.width());
        // The last permitted line takes all the remaining text, not just its own share, so that
        // elidedText can tell whether something is cut off. With lines = 2, the second line gets
        // everything from its start to the end of the text.
        if (i == lines - 1)
            shown << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, rect.width());
        else
            shown << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    painter.setFont(font);
    int y = rect.top();
    for (const QString& line : shown) {
        painter.drawText(QRect(rect.left(), y, rect.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.height();
    }
}

QFont digitsFont()
{
    // Sizes line up by their digits: a fixed-pitch face at the caption size.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font comes with its own size, which is replaced so the digits match the
    // captions beside them.
    font.setPixelSize(shell::textFont(shell::TextStyle::caption).pixelSize());
    return font;
}

} // namespace

// The rows are held by reference, not copied, so they must stay alive for as long as this delegate
// paints.
RecoveryCandidateRow::RecoveryCandidateRow(const RecoveryCandidateRows& rows, QObject* parent)
    : QStyledItemDelegate(parent), m_rows(rows)
{
}

QString RecoveryCandidateRow::detailLine(const RecoveryCandidate& candidate)
{
    return rawValue(candidate.kind) + QStringLiteral(" · ") + candidate.modifiedText();
}

QString RecoveryCandidateRow::tooltip(const RecoveryCandidate& candidate)
{
    // Names come from the drive: shown as written, never as markup.
    return shell::plainToolTip(QStringLiteral("Name: ") + candidate.name() + QStringLiteral("\nPath: ") + candidate.relativePath);
}

QSize RecoveryCandidateRow::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Every row has the same height whatever its content; paint centres one or two name lines
    // inside it.
    return {200, height};
}

void RecoveryCandidateRow::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Rows past the end are skipped before save(), so this early return leaves the painter's state
    // stack balanced.
    if (!index.isValid() || index.row() >= m_rows.rowCount())
        return;
    const RecoveryCandidate& candidate = m_rows.candidate(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paintLeading(*painter, option, m_rows.isSelected(index.row()), symbol(candidate.kind), AppTheme::blue(), 0);

    const QRect row = option.rect;
    const int sizeLeft = row.right() - padding - readableSizeColumn;
    // In a 600-pixel row starting at 0, right() is 599 and sizeLeft is 599 - 10 - 82 = 507. The
    // text starts at 67 and is 507 - 10 - 67 = 430 wide.
    const QRect text(row.left() + textStart, row.top() + 6, sizeLeft - spacing - (row.left() + textStart), row.height() - 12);
    const QFont nameFont = shell::textFont(shell::TextStyle::subheadline, QFont::DemiBold);
    const QFont captionFont = shell::textFont(shell::TextStyle::caption);
    const int nameLineHeight = QFontMetrics(nameFont).height();
    const int captionHeight = QFontMetrics(captionFont).height();
    painter->setPen(option.palette.color(QPalette::Text));
    // Decided before drawing because the caption's position depends on it: a name wider than the
    // column reserves two lines, otherwise one.
    const int nameLines = QFontMetrics(nameFont).horizontalAdvance(candidate.name()) > text.width() ? 2 : 1;
    const int block = nameLines * nameLineHeight + captionHeight;
    // Centres name and caption as one block. With a name line of 18 and a caption of 15, one line
    // gives (54 - 33) / 2 = 10 and two lines give (54 - 51) / 2 = 1.
    const int top = row.top() + (row.height() - block) / 2;
    drawWrapped(*painter, QRect(text.left(), top, text.width(), nameLines * nameLineHeight), nameFont, candidate.name(), 2);
    painter->setFont(captionFont);
    painter->setPen(resolved(SystemColors::secondary(), option));
    painter->drawText(QRect(text.left(), top + nameLines * nameLineHeight, text.width(), captionHeight),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(captionFont).elidedText(detailLine(candidate), Qt::ElideRight, text.width()));
    painter->setFont(digitsFont());
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(QRect(sizeLeft, row.top(), readableSizeColumn, row.height()), Qt::AlignRight | Qt::AlignVCenter,
                      candidate.sizeText());
    // Drops the font, pen and antialiasing set above, so the focus drawing starts from the
    // painter's state as the view passed it.
    painter->restore();
    shell::paintKeyboardFocus(painter, option, {}, 4);
}

DeletedRecoveryCandidateRow::DeletedRecoveryCandidateRow(const DeletedRecoveryCandidateRows& rows, QObject* parent)
    : QStyledItemDelegate(parent), m_rows(rows)
{
}

AdaptiveColor DeletedRecoveryCandidateRow::confidenceColor(FATDeletedRecoveryEngine::Confidence confidence)
{
    // Low leaves the switch and shares the neutral colour with any value outside the enum. With no
    // default label, compilers can warn when a new level is added and not handled.
    switch (confidence) {
    case FATDeletedRecoveryEngine::Confidence::high: return SystemColors::green();
    case FATDeletedRecoveryEngine::Confidence::medium: return SystemColors::orange();
    case FATDeletedRecoveryEngine::Confidence::low: break;
    }
    return SystemColors::secondary();
}

QSize DeletedRecoveryCandidateRow::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The deep scan card passes this same constant to its list, so list and delegate agree on the
    // row height.
    return {200, height};
}

void DeletedRecoveryCandidateRow::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_rows.rowCount())
        return;
    const FATDeletedRecoveryEngine::Candidate& candidate = m_rows.candidate(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paintLeading(*painter, option, m_rows.isSelected(index.row()), symbol(candidate.kind), SystemColors::orange(), 45);

    const QRect row = option.rect;
    const int sizeLeft = row.right() - padding - deletedSizeColumn;
    const int confidenceLeft = sizeLeft - spacing - confidenceColumn;
    // At least 12 pixels separate the text from the confidence mark; with spacing at 10, the 12
    // applies.
    const int textRight = confidenceLeft - std::max(12, spacing);
    // In a 600-pixel row, sizeLeft is 491, confidenceLeft 377 and textRight 365, which leaves 298
    // for the text. The floor of 20 keeps the width positive when the row is too narrow for all
    // the columns.
    const QRect text(row.left() + textStart, row.top(), std::max(20, textRight - (row.left() + textStart)), row.height());
    const QFont nameFont = shell::textFont(shell::TextStyle::subheadline, QFont::DemiBold);
    const QFont captionFont = shell::textFont(shell::TextStyle::caption);
    const int nameHeight = QFontMetrics(nameFont).height();
    const int captionHeight = QFontMetrics(captionFont).height();
    // The name takes a single line here, so the block height does not depend on the candidate:
    // with heights 18 and 15, top is (46 - 33) / 2 = 6.
    const int top = row.top() + (row.height() - nameHeight - captionHeight) / 2;
    painter->setFont(nameFont);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(QRect(text.left(), top, text.width(), nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(nameFont).elidedText(candidate.name, Qt::ElideRight, text.width()));
    painter->setFont(captionFont);
    painter->setPen(resolved(SystemColors::secondary(), option));
    painter->drawText(QRect(text.left(), top + nameHeight, text.width(), captionHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(captionFont).elidedText(candidate.evidenceText(), Qt::ElideRight, text.width()));

    // One tint serves both the mark and its label, so they can't disagree about the level.
    const QColor tint = resolved(confidenceColor(candidate.confidence), option);
    const qreal ratio = painter->device()->devicePixelRatioF();
    const QPixmap mark = shell::SymbolImage::pixmap(symbol(candidate.confidence), 13, tint, ratio);
    painter->drawPixmap(QPoint(confidenceLeft, row.center().y() - 6), mark);
    painter->setFont(shell::textFont(shell::TextStyle::caption, QFont::DemiBold));
    painter->setPen(tint);
    // The label starts 17 pixels in, after the 13-pixel mark and a 4-pixel gap, and its width
    // shrinks by the same 17 so it ends at the column's edge.
    painter->drawText(QRect(confidenceLeft + 17, row.top(), confidenceColumn - 17, row.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, rawValue(candidate.confidence));
    painter->setFont(digitsFont());
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(QRect(sizeLeft, row.top(), deletedSizeColumn, row.height()), Qt::AlignRight | Qt::AlignVCenter,
                      candidate.sizeText());
    painter->restore();
    shell::paintKeyboardFocus(painter, option, {}, 4);
}

} // namespace sorvane
