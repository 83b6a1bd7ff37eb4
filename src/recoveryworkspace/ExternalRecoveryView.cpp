/*
 * Lays out a scrolling page whose header and banner stay in place while the cards below them are
 * swapped as the model changes. The buttons call the model, and its volume and selection signals
 * lead back to refreshCards, which creates or deletes the source card, the lane row and the empty
 * state to match. Those widgets are held in guarded pointers, so deleting one nulls its pointer,
 * and the null checks decide what has to be built. The texts set here are renewed by
 * applyLanguage.
 */
#include "recoveryworkspace/ExternalRecoveryView.h"

#include "core/AppTheme.h"
#include "core/SystemColors.h"
#include "model/AppModel.h"
#include "recoveryworkspace/ReadableRecoveryCard.h"
#include "recoveryworkspace/RecoveryDeepScanCard.h"
#include "recoveryworkspace/RecoverySafetyBanner.h"
#include "recoveryworkspace/RecoverySourceCard.h"
#include "recoveryworkspace/RecoveryViews.h"
#include "shell/EmptyStateCard.h"
#include "shell/ShellStyle.h"
#include "shell/SideBySideLayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace sorvane {

namespace {
// The narrowest a lane card is shown beside the other.
constexpr int laneWidth = 380;
} // namespace

ExternalRecoveryView::ExternalRecoveryView(AppModel& model, QWidget* parent)
    : ThemedWidget(parent)
    , m_model(model)
    , m_title(shell::plainLabel(QString()))
    , m_subtitle(shell::plainLabel(QString()))
    , m_refresh(RecoveryViews::borderedButton(QString(), QStringLiteral("arrow.clockwise")))
    , m_choose(RecoveryViews::prominentButton(QStringLiteral("externaldrive"), QString()))
    , m_column(nullptr)
    , m_banner(new RecoverySafetyBanner(model))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* page = new QWidget;
    m_column = new QVBoxLayout(page);
    m_column->setContentsMargins(28, 28, 28, 28);
    m_column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(18);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(7);
    // The page is created in the constructor body, after the initializer list has made the labels,
    // buttons and banner, so each of them gets its parent here. The page then owns them.
    m_title->setParent(page);
    m_title->setFont(shell::systemFont(27, QFont::DemiBold));
    // A long title wraps rather than pushing the buttons beside it off the page.
    m_title->setWordWrap(true);
    m_subtitle->setParent(page);
    m_subtitle->setFont(shell::textFont(shell::TextStyle::body));
    m_subtitle->setWordWrap(true);
    m_subtitle->setMaximumWidth(790);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    header->addLayout(texts, 1);
    m_refresh->setParent(page);
    m_choose->setParent(page);
    header->addWidget(m_refresh, 0, Qt::AlignTop);
    header->addWidget(m_choose, 0, Qt::AlignTop);
    m_column->addLayout(header);
    m_banner->setParent(page);
    m_column->addWidget(m_banner);
    // The trailing stretch takes the spare height and keeps the content at the top. Cards are
    // later inserted by an index counted from the banner, so they land before it.
    m_column->addStretch(1);

    // Handed over once its layout exists, as QScrollArea requires; the scroll area then owns the
    // page.
    scroll->setWidget(page);
    shell::makeTransparent(scroll);
    outer->addWidget(scroll);

    connect(m_refresh, &QPushButton::clicked, this, [this] { m_model.refreshRecoveryVolumes(); });
    connect(m_choose, &QPushButton::clicked, this, [this] { m_model.chooseRecoverySource(); });
    connect(&m_model, &AppModel::languageChanged, this, &ExternalRecoveryView::applyLanguage);
    connect(&m_model, &AppModel::recoveryVolumesChanged, this, &ExternalRecoveryView::refreshCards);
    connect(&m_model, &AppModel::selectedRecoveryVolumeIDChanged, this, &ExternalRecoveryView::refreshCards);
    applyLanguage();
    refreshCards();
}

void ExternalRecoveryView::applyLanguage()
{
    const QString language = m_model.language();
    m_title->setText(RecoveryViews::pick(language, QStringLiteral("External Drive Recovery"), QStringLiteral("U盘与SD卡恢复")));
    m_subtitle->setText(RecoveryViews::pick(language,
                                            QStringLiteral("Read-only scanning for USB drives, SD cards, or mounted folders."),
                                            QStringLiteral("只读扫描 USB、SD 卡或已挂载目录。")));
    m_refresh->setText(RecoveryViews::pick(language, QStringLiteral("Refresh"), QStringLiteral("刷新")));
    m_choose->setText(RecoveryViews::pick(language, QStringLiteral("Choose Source"), QStringLiteral("选择来源")));
    // The empty state receives its texts only when it is built, so a language change discards it
    // and lets refreshCards make a new one. On the constructor's first call it is still null and
    // nothing is rebuilt.
    if (m_empty) {
        delete m_empty;
        refreshCards();
    }
}

void ExternalRecoveryView::refreshCards()
{
    // Relies on the constructor having moved the banner onto the page; new cards get the same
    // parent.
    QWidget* page = m_banner->parentWidget();
    const int afterBanner = m_column->indexOf(m_banner) + 1;
    const bool listed = !m_model.recoveryVolumes().isEmpty();
    if (listed && !m_sourceCard) {
        m_sourceCard = new RecoverySourceCard(m_model, page);
        m_column->insertWidget(afterBanner, m_sourceCard);
    } else if (!listed && m_sourceCard) {
        // Deleting the widget also takes it out of the layout and nulls the guarded pointer, so
        // the index below counts correctly.
        delete m_sourceCard;
    }

    const std::optional<ExternalRecoveryVolume> selected = m_model.selectedRecoveryVolume();
    // Computed after the source card has been added or removed. The header is at 0 and the banner
    // at 1, so the lanes or the empty state go in at 2 without a source card and at 3 with one.
    const int laneIndex = m_column->indexOf(m_banner) + (m_sourceCard ? 2 : 1);
    if (selected) {
        delete m_empty;
        // The readable card is given the selected source anew whenever it changes.
        if (!m_laneRow || m_shownSourceID != selected->id) {
            // The filter is read before the old row is deleted, so it survives a change of source.
            // Once the selection has been empty there is no old card to ask, and it starts again
            // at all.
            const RecoveryDeepScanCard::DeletedRecoveryFilter filter =
                m_deepScanCard ? m_deepScanCard->filter() : RecoveryDeepScanCard::DeletedRecoveryFilter::all;
            // Both lane cards are children of the row, so this destroys them too and nulls their
            // pointers. On the first pass the row is null and the delete does nothing.
            delete m_laneRow;
            m_laneRow = new QWidget(page);
            // Side by side where both lanes have room, one under the other on a narrow window.
            auto* row = new shell::SideBySideLayout(laneWidth, m_laneRow);
            row->setSpacing(16);
            m_readableCard = new ReadableRecoveryCard(m_model, *selected, m_laneRow);
            m_deepScanCard = new RecoveryDeepScanCard(m_model, m_laneRow);
            m_deepScanCard->setFilter(filter);
            row->addColumn(m_readableCard);
            row->addColumn(m_deepScanCard);
            m_column->insertWidget(laneIndex, m_laneRow);
            // Remembering the ID lets later signals for the same source leave the row alone, so
            // its cards are not rebuilt on every refresh.
            m_shownSourceID = selected->id;
        }
    } else {
        delete m_laneRow;
        m_shownSourceID.clear();
        if (!m_empty) {
            const QString language = m_model.language();
            m_empty = new EmptyStateCard(
                QStringLiteral("externaldrive.badge.plus"),
                RecoveryViews::pick(language, QStringLiteral("Connect an external drive"), QStringLiteral("连接外接存储设备")),
                RecoveryViews::pick(language,
                                    QStringLiteral("Insert an SD card, USB drive, or portable disk, then choose Refresh. You can also choose a mounted folder."),
                                    QStringLiteral("插入 SD 卡、USB 或移动硬盘后刷新，也可选择已挂载的目录。")),
                page);
            m_empty->setMinimumHeight(230);
            m_column->insertWidget(laneIndex, m_empty);
        }
    }
}

void ExternalRecoveryView::showEvent(QShowEvent* event)
{
    // The refresh is posted to the event loop so that showing finishes first. With this as the
    // timer's context, the call is dropped if the view is destroyed before it runs.
    ThemedWidget::showEvent(event);
    // Each appearance reads the sources again, once the screen is on view.
    QTimer::singleShot(0, this, [this] { m_model.refreshRecoveryVolumes(); });
}

void ExternalRecoveryView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::background().resolved(palette()));
}

} // namespace sorvane
