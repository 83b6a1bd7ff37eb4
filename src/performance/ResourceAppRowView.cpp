/*
 * Shows one application of the list and lets the user tick it or bring it to the front. The
 * constructor creates the widgets once, without content, and setRow() refills them from each new
 * reading. The tick is not stored here: the monitor owns the selection, setRow() reads it from
 * there and the checkbox writes changes back. Showing the application looks its process up again
 * first, because the row may describe one that has since ended.
 */
#include "performance/ResourceAppRowView.h"

#include "core/DezazerUredode.h"
#include "performance/MemoryWorkspaceText.h"
#include "performance/ResourceMonitor.h"
#include "platform/RunningApplications.h"
#include "shell/ShellStyle.h"
#include "shell/SymbolImage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace sorvane {

namespace T = MemoryWorkspaceText;

ResourceAppRowView::ResourceAppRowView(ResourceMonitor& monitor, QWidget* parent)
    : QWidget(parent), m_monitor(monitor)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(14);
    // Fixed height of 72 pixels: 44 for the content plus the top and bottom margins of 14 each.
    setFixedHeight(44 + 28);

    // Checkbox and lock share one column of fixed width, and setRow() shows exactly one of them.
    // The names therefore start at the same place in rows that can be quit and rows that cannot.
    auto* selection = new QWidget(this);
    selection->setFixedWidth(18);
    auto* selectionLayout = new QHBoxLayout(selection);
    selectionLayout->setContentsMargins(0, 0, 0, 0);
    m_check = new QCheckBox(selection);
    m_lock = new QLabel(selection);
    selectionLayout->addWidget(m_check);
    selectionLayout->addWidget(m_lock);
    layout->addWidget(selection);
    // Uses the id of the row held at the time of the click, since the view is refilled in place.
    // Only this id changes in a copy of the whole set: with "a" selected, ticking row "b" sets {a,
    // b}. When the monitor already agrees nothing is written, because setSelection() signals even
    // for an equal set.
    connect(m_check, &QCheckBox::toggled, this, [this](bool on) {
        QSet<QString> selection = m_monitor.selection();
        if (on == selection.contains(m_row.id))
            return;
        if (on)
            selection.insert(m_row.id);
        else
            selection.remove(m_row.id);
        m_monitor.setSelection(selection);
    });

    auto* description = new QVBoxLayout;
    description->setSpacing(5);
    auto* title = new QHBoxLayout;
    title->setSpacing(7);
    // The name and the line under it give way to the figures on a narrow page,
    // cut with an ellipsis, whole in their tool tips.
    m_name = new ElidedLabel({}, Qt::ElideRight, this);
    m_name->setFont(shell::systemFont(15, QFont::DemiBold));
    // As wide as the name, down to an ellipsis: the stretch after the badge
    // would otherwise take all the room of a label that ignores its width.
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    title->addWidget(m_name);
    m_badge = shell::plainLabel({}, this);
    m_badge->setFont(shell::systemFont(10, QFont::Medium));
    m_badge->setContentsMargins(6, 3, 6, 3);
    title->addWidget(m_badge);
    title->addStretch(1);
    description->addLayout(title);
    m_reason = new ElidedLabel({}, Qt::ElideRight, this);
    m_reason->setFont(shell::textFont(shell::TextStyle::caption));
    description->addWidget(m_reason);
    // The only stretching part of the row: it takes the width left over by the fixed columns of
    // 140 and 135 pixels, which keep the figures aligned from row to row.
    layout->addLayout(description, 1);

    auto* memoryColumn = new QVBoxLayout;
    memoryColumn->setSpacing(5);
    m_memory = shell::plainLabel({}, this);
    m_memory->setAlignment(Qt::AlignRight);
    m_processes = shell::plainLabel({}, this);
    m_processes->setFont(shell::textFont(shell::TextStyle::caption));
    m_processes->setAlignment(Qt::AlignRight);
    memoryColumn->addWidget(m_memory);
    memoryColumn->addWidget(m_processes);
    auto* memoryBox = new QWidget(this);
    memoryBox->setFixedWidth(140);
    memoryBox->setLayout(memoryColumn);
    memoryColumn->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memoryBox);

    m_cpu = shell::plainLabel({}, this);
    m_cpu->setFont(shell::systemFont(13));
    m_cpu->setFixedWidth(135);
    m_cpu->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_cpu);

    m_show = new QPushButton(this);
    connect(m_show, &QPushButton::clicked, this, &ResourceAppRowView::showApplication);
    layout->addWidget(m_show);
    // Must come after the labels are created, since it sets colours on the reason, the process
    // count and the badge.
    refreshColors();
}

void ResourceAppRowView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(DezazerUredode::line().resolved(palette()), 1));
    // Half a pixel above the bottom edge, at 71.5 of 72, a pen one pixel wide covers exactly the
    // last pixel row.
    painter.drawLine(QPointF(50, height() - 0.5), QPointF(width(), height() - 0.5));
}

// Resolves the colours against the palette at the time of the call. The badge gets them as fixed
// values in its style sheet. The lock is not coloured here, because setRow() draws its pixmap.
void ResourceAppRowView::refreshColors()
{
    const QColor muted = DezazerUredode::muted().resolved(palette());
    shell::setLabelColor(m_reason, muted);
    shell::setLabelColor(m_processes, muted);
    m_badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 5px; padding: 3px 6px; }")
                               .arg(muted.name(), DezazerUredode::inset().resolved(palette()).name()));
}

// Refills all widgets from the row and from the monitor's current selection and busy state. A
// change to either made elsewhere shows only after another call, even if the row itself is the
// same.
void ResourceAppRowView::setRow(const ResourceAppRow& row, const QString& language)
{
    m_row = row;
    const bool canQuit = row.canQuit();
    const QString reason = T::reason(language, row, QDateTime::currentDateTimeUtc());
    m_check->setVisible(canQuit);
    m_lock->setVisible(!canQuit);
    {
        // This mirrors the monitor's state and is not a user's choice, so the toggled handler must
        // not run.
        const QSignalBlocker block(m_check);
        m_check->setChecked(m_monitor.selection().contains(row.id));
    }
    m_check->setEnabled(!m_monitor.isBusy());
    m_check->setAccessibleName(T::text(language, QStringLiteral("选择 "), QStringLiteral("Select ")) + row.name);
    // Only a visible lock is updated. For a row that can be quit it stays hidden and may keep the
    // content of an earlier reading.
    if (!canQuit) {
        m_lock->setPixmap(shell::SymbolImage::pixmap(QStringLiteral("lock.fill"), 14,
                                                     DezazerUredode::muted().resolved(palette()), devicePixelRatioF()));
        shell::setPlainToolTip(m_lock, reason);
        m_lock->setAccessibleName(row.name + QStringLiteral("：") + reason);
    }
    m_name->setFullText(row.name);
    shell::setPlainToolTip(m_name, row.name);
    m_badge->setVisible(!canQuit);
    m_badge->setText(T::protectionLabel(language, row));
    m_reason->setFullText(reason);
    shell::setPlainToolTip(m_reason, reason);
    m_memory->setText(T::memoryText(language, row));
    m_processes->setText(T::processCountText(language, row));
    m_cpu->setText(T::cpuText(language, row));
    m_show->setText(T::text(language, QStringLiteral("前往应用"), QStringLiteral("Show app")));
    // Without a target there is no process to bring forward, and during a quit or its preparation
    // the button is off like the checkbox.
    m_show->setEnabled(!row.targets.isEmpty() && !m_monitor.isBusy());
}

void ResourceAppRowView::showApplication()
{
    // The method is public and can be called without the button, so it checks for itself before
    // taking the first target.
    if (m_row.targets.isEmpty())
        return;
    const ResourceAppTarget& target = m_row.targets.first();
    const auto app = platform::RunningApplications::application(target.pid);
    // The pid may belong to another process by now. If the application has ended or its path or
    // start time differs from the reading, nothing is activated.
    if (app && ResourceMonitor::matches(target, *app))
        platform::RunningApplications::activate(*app);
}

} // namespace sorvane
