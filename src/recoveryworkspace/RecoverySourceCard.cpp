/*
 * Lets the user choose a recovery volume and shows that volume's facts below the picker. Data runs
 * one way: a choice goes to the model by volume id, and refresh then rebuilds the title, count,
 * picker rows and facts from what the model says. The same refresh answers the model's change
 * signals, so the card keeps no selection of its own. The path label is created once and reused,
 * while the metric widgets are thrown away and made anew at each refresh.
 */
#include "recoveryworkspace/RecoverySourceCard.h"

#include "core/AppTheme.h"
#include "core/SystemColors.h"
#include "model/AppModel.h"
#include "recoveryworkspace/RecoverySourceMetric.h"
#include "recoveryworkspace/RecoveryViews.h"
#include "shell/ClosedPopup.h"
#include "shell/ShellStyle.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace sorvane {

namespace {
// A mount path cut in the middle to the label's width. A volume label or folder
// name is shown as it stands, in the label and in its tool tip.
class MiddleElidedLabel : public QLabel {
public:
    // Plain text keeps a volume name that contains markup, such as "<b>", from being rendered as
    // rich text.
    explicit MiddleElidedLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }
    void setFullText(const QString& text)
    {
        // The whole text is kept apart because text() holds the cut form; a label that grows again
        // is cut afresh from this copy.
        m_full = text;
        shell::setPlainToolTip(this, text);
        elide();
    }
    const QString& fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }
    // QLabel's own hint follows the text now shown, which would stop the label from shrinking
    // below its last cut. A constant 40 lets the layout narrow it and resizeEvent cut again.
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }

private:
    // The floor of 40 matches minimumSizeHint: at a width of 10, before any layout has run, the
    // text is still cut for 40 rather than down to almost nothing.
    void elide() { setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, std::max(40, width()))); }
    QString m_full;
};
} // namespace

RecoverySourceCard::RecoverySourceCard(AppModel& model, QWidget* parent)
    : shell::RoundedPanel(AppTheme::surface(), AppTheme::border(), 14, parent)
    , m_model(model)
    , m_title(shell::plainLabel(QString(), this))
    , m_count(shell::plainLabel(QString(), this))
    , m_picker(new QComboBox(this))
    , m_facts(new QWidget(this))
    , m_firstRow(new QHBoxLayout)
    , m_secondRow(new QHBoxLayout)
    , m_path(new MiddleElidedLabel(this))
{
    shell::releaseClosedPopupRow(m_picker);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    m_title->setFont(shell::textFont(shell::TextStyle::headline));
    m_count->setFont(shell::textFont(shell::TextStyle::caption));
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(m_count);
    column->addLayout(header);

    auto* pickerRow = new QHBoxLayout;
    auto* pickerLabel = shell::plainLabel(QStringLiteral("Source"), this);
    pickerLabel->setFont(shell::textFont(shell::TextStyle::callout));
    pickerRow->addWidget(pickerLabel);
    // A long volume name or mount path is cut in the box rather than widen the page.
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_picker->setMinimumContentsLength(24);
    m_picker->setMinimumWidth(260);
    pickerRow->addWidget(m_picker, 1);
    column->addLayout(pickerRow);

    auto* facts = new QVBoxLayout(m_facts);
    facts->setContentsMargins(0, 0, 0, 0);
    facts->setSpacing(10);
    m_firstRow->setSpacing(26);
    m_secondRow->setSpacing(26);
    facts->addLayout(m_firstRow);
    facts->addLayout(m_secondRow);
    column->addWidget(m_facts);
    m_path->setObjectName(QStringLiteral("mountPath"));
    // Set before the first refresh, because the cut is measured with the label's font and a later
    // font change does not by itself repeat it.
    m_path->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    // The signal comes from a user's choice, even of the row already current, and not from the
    // refill in refresh. The volume id travels as item data, so the choice does not depend on row
    // order matching the model. Reading the model back afterwards makes the box show the accepted
    // source, not the clicked row.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        if (m_filling || index < 0)
            return;
        m_model.selectRecoveryVolume(m_picker->itemData(index).toString());
        refresh();   // the model may keep its source while an export runs
    });
    // The braced list must deduce a single pointer type, so a signal added here needs the same
    // signature as the others.
    for (auto change : {&AppModel::recoveryVolumesChanged, &AppModel::selectedRecoveryVolumeIDChanged,
                        &AppModel::languageChanged})
        connect(&m_model, change, this, &RecoverySourceCard::refresh);
    refresh();
    refreshColors();
}

QString RecoverySourceCard::title() const { return m_title->text(); }
QString RecoverySourceCard::countText() const { return m_count->text(); }
// The cast holds because the constructor puts a MiddleElidedLabel in m_path; the header knows it
// as a QLabel since the class is local to this file. This gives the uncut path.
QString RecoverySourceCard::pathText() const { return static_cast<MiddleElidedLabel*>(m_path)->fullText(); }

// Rebuilds everything from the model and may run at any time. Pointers obtained earlier from
// metrics() are dangling after this call.
void RecoverySourceCard::refresh()
{
    m_title->setText(RecoveryViews::pick(m_model.language(), QStringLiteral("Recovery source"), QStringLiteral("恢复来源")));
    const QList<ExternalRecoveryVolume>& volumes = m_model.recoveryVolumes();
    m_count->setText(QString::number(volumes.size()) + QStringLiteral(" detected"));

    m_filling = true;
    m_picker->clear();
    for (const ExternalRecoveryVolume& volume : volumes) {
        m_picker->addItem(volume.displayTitle(), volume.id);
        m_picker->setItemData(m_picker->count() - 1,
                              shell::plainToolTip(volume.name + QLatin1Char('\n') + volume.sourceKindText() +
                                                  QLatin1Char('\n') + volume.mountURL),
                              Qt::ToolTipRole);
    }
    // Adding the first row to an empty box makes it current, so the index is set even when nothing
    // is selected. Both no selection and an id missing from the list end as -1, which leaves the
    // box without a current row.
    m_picker->setCurrentIndex(m_model.selectedRecoveryVolumeID() ? m_picker->findData(*m_model.selectedRecoveryVolumeID()) : -1);
    m_filling = false;

    qDeleteAll(m_metrics);
    m_metrics.clear();
    // Deleting a layout item does not delete its widget, so this clears stretches and the path
    // label's item while the label itself lives on to be added again below.
    while (m_firstRow->count() > 0)
        delete m_firstRow->takeAt(0);
    while (m_secondRow->count() > 0)
        delete m_secondRow->takeAt(0);
    const std::optional<ExternalRecoveryVolume> selected = m_model.selectedRecoveryVolume();
    m_facts->setVisible(selected.has_value());
    if (!selected)
        return;
    const std::pair<QString, QString> first[] = {
        {QStringLiteral("Source type"), selected->sourceKindText()},
        {QStringLiteral("Format"), selected->fileSystem},
        {QStringLiteral("Capacity"), selected->totalText()},
        {QStringLiteral("Available"), selected->availableText()},
        {QStringLiteral("Access"), selected->isReadOnly ? QStringLiteral("Read-only") : QStringLiteral("Mounted")},
    };
    for (const auto& [label, value] : first) {
        m_metrics << new RecoverySourceMetric(label, value, m_facts);
        m_firstRow->addWidget(m_metrics.last());
    }
    m_firstRow->addStretch(1);
    m_metrics << new RecoverySourceMetric(QStringLiteral("Device"), selected->deviceText(), m_facts);
    m_secondRow->addWidget(m_metrics.last());
    m_secondRow->addStretch(1);
    static_cast<MiddleElidedLabel*>(m_path)->setFullText(selected->mountURL);
    // Adding the label to this row also makes it a child of m_facts, so it hides together with the
    // facts when no volume is selected.
    m_secondRow->addWidget(m_path, 2);
}

void RecoverySourceCard::refreshColors()
{
    shell::setLabelColor(m_count, SystemColors::secondary().resolved(palette()));
    shell::setLabelColor(m_path, SystemColors::secondary().resolved(palette()));
}

} // namespace sorvane
