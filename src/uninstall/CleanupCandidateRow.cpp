/*
 * Shows one cleanup candidate as a row with a checkbox, its label, kind and safety level, its
 * path, two explanatory lines and its size. The constructor builds all of this from the candidate
 * and the flags it is given. A click on the checkbox leaves m_isSelected as it is and goes to the
 * onChange callback, so the owner decides and provides a row with the new state. A candidate that
 * cannot be selected gets a disabled checkbox, other texts and a dimmed look.
 */
#include "uninstall/CleanupCandidateRow.h"

#include "core/AppTheme.h"
#include "core/I18n.h"
#include "shell/OwnedCheckBox.h"
#include "shell/ShellStyle.h"
#include "uninstall/SafetyBadge.h"
#include "uninstall/UninstallStyle.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace sorvane {

using namespace uninstall;
using shell::TextStyle;
using shell::textFont;

namespace {

// The kind's title on a small chip.
class KindChip : public QLabel {
public:
    KindChip(const QString& text) : QLabel()
    {
        // Shows the text literally; by default QLabel would interpret anything that looks like
        // rich text.
        setTextFormat(Qt::PlainText);
        setText(text);
        setFont(textFont(TextStyle::caption));
        setContentsMargins(7, 3, 7, 3);
        setColor(this, AppTheme::blue().resolved(palette()));
    }

protected:
    // Fills the capsule and lets QLabel draw the text over it. The radius is half the height, so a
    // chip 20 pixels high gets fully round ends of 10. The painter must end first, as Qt allows
    // one active painter per widget.
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(capsule, AppTheme::chip().resolved(palette()));
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

CleanupCandidateRow::CleanupCandidateRow(const CleanupCandidate& candidate, bool isSelected, bool isInspected,
                                         bool canSelect, const QString& language, std::function<void(bool)> onChange,
                                         QWidget* parent)
    : QWidget(parent), m_isSelected(isSelected), m_isInspected(isInspected), m_canSelect(canSelect),
      m_onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("CleanupCandidateRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 6, 4, 6);
    row->setSpacing(12);

    m_toggle = new QCheckBox;
    m_toggle->setChecked(isSelected);
    m_toggle->setEnabled(canSelect);
    m_toggle->setAccessibleName(candidate.label);
    // The owner decides; until it redraws, the old state shows.
    shell::letOwnerDecide(m_toggle, [this] { return m_isSelected; }, [this](bool on) {
        // The callback may be empty, and calling an empty std::function throws.
        if (m_onChange)
            m_onChange(on);
    });
    row->addWidget(m_toggle);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* titleLine = new QHBoxLayout;
    QLabel* label = textLabel(candidate.label, textFont(TextStyle::body, QFont::Medium));
    setColor(label, shell::primaryTextColor(this));
    titleLine->addWidget(label);
    titleLine->addWidget(new KindChip(title(candidate.kind, language)));
    // A locked row shows the protected level whatever level the candidate itself carries, to match
    // the disabled checkbox.
    m_badge = new SafetyBadge(canSelect ? candidate.safetyLevel : CleanupCandidate::SafetyLevel::protected_, language);
    titleLine->addWidget(m_badge);
    titleLine->addStretch(1);
    column->addLayout(titleLine);
    QLabel* path = textLabel(candidate.path, textFont(TextStyle::caption));
    setColor(path, shell::secondaryTextColor(this));
    column->addWidget(path);
    auto* explanation = new QVBoxLayout;
    explanation->setSpacing(2);
    m_first = textLabel(canSelect ? candidate.evidence : I18n::t(QStringLiteral("blockedPolicy"), language),
                        textFont(TextStyle::caption));
    m_second = textLabel(canSelect ? defaultAction(candidate.safetyLevel, language) + QStringLiteral(" · ") + candidate.note
                                   : I18n::t(QStringLiteral("lockedUnsupported"), language),
                         textFont(TextStyle::caption));
    setColor(m_first, shell::secondaryTextColor(this));
    setColor(m_second, shell::secondaryTextColor(this));
    explanation->addWidget(m_first);
    explanation->addWidget(m_second);
    column->addLayout(explanation);
    row->addLayout(column);
    row->addStretch(1);

    QLabel* size = textLabel(candidate.sizeText(), textFont(TextStyle::subheadline));
    setColor(size, canSelect ? shell::primaryTextColor(this) : shell::secondaryTextColor(this));
    row->addWidget(size);

    if (!canSelect) {
        // The effect applies to the row together with its children, so the texts need no dimmed
        // colours of their own.
        auto* dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.55);
        setGraphicsEffect(dim);
    }
}

QString CleanupCandidateRow::firstLine() const { return m_first->text(); }
QString CleanupCandidateRow::secondLine() const { return m_second->text(); }

// Paints just the highlight behind an inspected row. The child widgets are drawn afterwards, on
// top of it.
void CleanupCandidateRow::paintEvent(QPaintEvent*)
{
    if (!m_isInspected)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, AppTheme::selection().resolved(palette()));
}

} // namespace sorvane
