/*
 * Builds one row of a removal review once and then rewrites its texts, colours and icons in place.
 * New values, a change of the open state and a palette change all pass through rebuildTexts(),
 * which ends by rebuilding the details. The static functions choose the wording from the
 * candidate, canSelect and the language alone, so a caller can work out a row's texts without
 * having a row. A click on the checkbox goes out through the callback, and the mark changes only
 * when the owner calls setValues().
 */
#include "uninstall/RemovalReviewRow.h"

#include "core/AppLanguage.h"
#include "core/DezazerUredode.h"
#include "core/I18n.h"
#include "core/SystemColors.h"
#include "removalworkspace/ElidedLabel.h"
#include "shell/EvidenceLine.h"
#include "shell/OwnedCheckBox.h"
#include "shell/ShellStyle.h"
#include "shell/SymbolImage.h"
#include "uninstall/UninstallStyle.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace sorvane {

using namespace uninstall;
using K = CleanupCandidate::Kind;
using L = CleanupCandidate::SafetyLevel;
using shell::TextStyle;
using shell::textFont;

RemovalReviewRow::RemovalReviewRow(const CleanupCandidate& candidate, bool isSelected, bool canSelect,
                                   const QString& language, std::function<void(bool)> onChange, QWidget* parent)
    : QWidget(parent), m_candidate(candidate), m_isSelected(isSelected), m_canSelect(canSelect), m_language(language),
      m_onChange(std::move(onChange))
{
    // Child widgets are made without a parent and get one when their layout is attached to the
    // row, so the row owns them all.
    setObjectName(QStringLiteral("RemovalReviewRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    row->setAlignment(Qt::AlignTop);

    auto* checkHolder = new QVBoxLayout;
    checkHolder->setContentsMargins(0, 4, 0, 0);
    m_check = new QCheckBox;
    m_check->setObjectName(QStringLiteral("reviewCheckbox"));
    // The owner decides: a click only reports the wish, the next redraw shows it.
    shell::letOwnerDecide(m_check, [this] { return m_isSelected; }, [this](bool wanted) {
        // A locked row reports nothing, and the callback may be empty, as it is for a row that is
        // only painted.
        if (m_canSelect && m_onChange)
            m_onChange(wanted);
    });
    checkHolder->addWidget(m_check);
    // The stretch keeps the checkbox at the top when wrapped text or open details make the row
    // taller.
    checkHolder->addStretch(1);
    row->addLayout(checkHolder);

    auto* group = new QVBoxLayout;
    group->setSpacing(0);
    auto* summary = new QHBoxLayout;
    summary->setSpacing(12);
    summary->setAlignment(Qt::AlignTop);
    m_disclosure = new QToolButton;
    m_disclosure->setObjectName(QStringLiteral("reviewDisclosure"));
    m_disclosure->setAutoRaise(true);
    m_disclosure->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    m_disclosure->setFixedSize(16, 18);
    // The button only flips the open state. setExpanded() redraws the row and tells listeners.
    connect(m_disclosure, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    summary->addWidget(m_disclosure, 0, Qt::AlignTop);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(6);
    m_fileName = new ElidedLabel(QString(), Qt::ElideMiddle);
    m_fileName->setObjectName(QStringLiteral("reviewFileName"));
    m_fileName->setFont(shell::systemFont(14, QFont::Medium));
    lines->addWidget(m_fileName);
    auto* kindLine = new QHBoxLayout;
    kindLine->setSpacing(8);
    m_kind = textLabel(QString(), textFont(TextStyle::caption));
    m_kind->setObjectName(QStringLiteral("reviewKind"));
    kindLine->addWidget(m_kind);
    auto* statusBox = new QHBoxLayout;
    statusBox->setSpacing(3);
    m_lockIcon = new QLabel;
    m_lockIcon->setFixedSize(11, 11);
    statusBox->addWidget(m_lockIcon);
    m_status = textLabel(QString(), textFont(TextStyle::caption));
    m_status->setObjectName(QStringLiteral("reviewStatus"));
    statusBox->addWidget(m_status);
    kindLine->addLayout(statusBox);
    kindLine->addStretch(1);
    lines->addLayout(kindLine);
    m_impact = wrappingLabel(QString(), textFont(TextStyle::caption));
    m_impact->setObjectName(QStringLiteral("reviewImpact"));
    lines->addWidget(m_impact);
    // The stretch gives the texts all the width the arrow and the size leave over, so a longer
    // size text makes the impact line wrap earlier.
    summary->addLayout(lines, 1);
    summary->addSpacing(4);
    m_size = textLabel(QString(), textFont(TextStyle::subheadline));
    m_size->setObjectName(QStringLiteral("reviewSize"));
    summary->addWidget(m_size, 0, Qt::AlignTop);
    group->addLayout(summary);

    m_details = new QWidget;
    m_details->setObjectName(QStringLiteral("reviewDetails"));
    m_detailsLayout = new QVBoxLayout(m_details);
    // The left inset of 28 is the 16 of the arrow plus the spacing of 12 after it, so the details
    // line up under the file name.
    m_detailsLayout->setContentsMargins(28, 10, 0, 4);
    m_detailsLayout->setSpacing(10);
    m_details->hide();
    group->addWidget(m_details);
    row->addLayout(group, 1);

    // Must come last: rebuildTexts() writes to every widget made above without checking the
    // pointers.
    rebuildTexts();
}

void RemovalReviewRow::setValues(const CleanupCandidate& candidate, bool isSelected, bool canSelect,
                                 const QString& language)
{
    // Nothing is compared with the old values, so each call rebuilds the texts, and the details as
    // well when the row is open.
    m_candidate = candidate;
    m_isSelected = isSelected;
    m_canSelect = canSelect;
    m_language = language;
    rebuildTexts();
}

void RemovalReviewRow::setExpanded(bool expanded)
{
    // An unchanged state ends here without a signal, so a listener that sets the same state again
    // starts no loop.
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    rebuildTexts();
    // Sent after the rebuild, so a listener that measures the row finds its new contents.
    emit expandedChanged(expanded);
}

QString RemovalReviewRow::explanation(const CleanupCandidate& candidate, bool canSelect, const QString& language)
{
    // The lock is judged before the safety level, so a locked candidate gets one of these two
    // texts whatever its level is.
    if (!canSelect) {
        // The path is tested as a prefix: /Library/Caches/x counts as system-level, while
        // /Users/me/Library/Caches/x does not and gets the general text unless its kind matches.
        if (candidate.kind == K::launchAgent || candidate.kind == K::privilegedHelper
            || candidate.path.startsWith(QStringLiteral("/Library/")))
            return pickText(language,
                            QStringLiteral("This is a system-level item. Sorvane shows it without stopping or removing it; it may remain after the app is removed."),
                            QStringLiteral("这是系统级项目。Sorvane 当前只显示，不会停止或删除；卸载 App 后它仍可能存在。"));
        return pickText(language, QStringLiteral("Protected or unsupported location. Kept in place."),
                        QStringLiteral("受保护或不支持的位置，不会移除。"));
    }
    // From here on the candidate can be selected. Levels that return no text of their own leave
    // the switch and get the closing one.
    switch (candidate.safetyLevel) {
    case L::review:
        // Personal settings have their own wording, because the general review text speaks of an
        // unconfirmed association.
        if (candidate.kind == K::preferences || candidate.kind == K::savedState)
            return pickText(language, QStringLiteral("Contains this app's personal settings. Kept unless you explicitly select it."),
                            QStringLiteral("包含此应用的个人设置，默认保留；只有你明确勾选才会移除。"));
        return pickText(language, QStringLiteral("Association is unconfirmed and may include personal data. Unchecked by default."),
                        QStringLiteral("关联尚未确认，可能包含个人数据；默认不选。"));
    case L::likely:
        return pickText(language, QStringLiteral("Likely related to this app. Review before removing."),
                        QStringLiteral("可能与此应用关联，请核对后决定。"));
    case L::safe:
    case L::protected_:
        break;
    }
    return pickText(language, QStringLiteral("Matches this app"), QStringLiteral("匹配此应用"));
}

QString RemovalReviewRow::userImpact(CleanupCandidate::Kind kind, const QString& language)
{
    // The text depends on the kind alone and takes no account of a lock, so callers put
    // explanation() in its place for locked candidates. There is no default case: a new kind needs
    // its own entry here, or its impact comes out empty.
    switch (kind) {
    case K::appBundle:
    case K::appLink:
        return pickText(language, QStringLiteral("You will not be able to open this app after removal. Save your work first; reinstalling is required to use it again."),
                        QStringLiteral("移除后将无法打开此 App；请先保存工作，重新安装前无法继续使用。"));
    case K::cache:
        return pickText(language, QStringLiteral("Usually recreated. The next launch may be slower or may download content again."),
                        QStringLiteral("通常可重新生成；下次启动可能变慢或重新下载内容。"));
    case K::applicationSupport:
        return pickText(language, QStringLiteral("May contain sign-in state, downloads, local databases, or personal data. Keep it if unsure."),
                        QStringLiteral("可能包含登录状态、下载内容、本地数据库或个人数据；不确定时请保留。"));
    case K::preferences:
        return pickText(language, QStringLiteral("May reset this app's settings or sign-in state."),
                        QStringLiteral("可能重置此 App 的设置或登录状态。"));
    case K::savedState:
        return pickText(language, QStringLiteral("Clears saved windows and last-session restore state."),
                        QStringLiteral("会清除窗口和上次退出时的恢复状态。"));
    case K::logs:
        return pickText(language, QStringLiteral("Removes diagnostic logs and usually does not affect normal use."),
                        QStringLiteral("会移除诊断日志；通常不影响正常使用。"));
    case K::container:
    case K::groupContainer:
        return pickText(language, QStringLiteral("May contain sandboxed accounts, local files, drafts, or projects. Do not remove blindly."),
                        QStringLiteral("可能包含沙盒内的账户、本地文件、草稿或项目；默认不应盲目移除。"));
    case K::applicationScripts:
        return pickText(language, QStringLiteral("Removes scripts registered by this app or one of its extensions."),
                        QStringLiteral("会移除此 App 或扩展注册的脚本目录。"));
    case K::installer:
        return pickText(language, QStringLiteral("Removes only the downloaded installer; the installed app is not affected."),
                        QStringLiteral("只移除下载的安装包；已安装的 App 不受影响。"));
    case K::launchAgent:
        return pickText(language, QStringLiteral("Stops this current-user background item first; related background features may stop immediately."),
                        QStringLiteral("会先停止这个当前用户后台项；相关后台功能可能立即停止。"));
    case K::privilegedHelper:
        return pickText(language, QStringLiteral("The system helper stays locked and may remain or keep running after the app is removed."),
                        QStringLiteral("系统辅助组件保持锁定；即使移除 App，它也可能继续存在或运行。"));
    }
    return {};
}

QString RemovalReviewRow::impactLine(const CleanupCandidate& candidate, bool canSelect, const QString& language)
{
    // A locked item is not going to be removed, so the line gives the reason for the lock instead
    // of the effect of removal.
    if (!canSelect)
        return explanation(candidate, canSelect, language);
    // A safe candidate needs no remark on how it was matched. Others get both sentences: a cache
    // of level likely reads "Usually recreated. …" followed by "Likely related to this app. …".
    if (candidate.safetyLevel == L::safe)
        return userImpact(candidate.kind, language);
    return userImpact(candidate.kind, language) + QLatin1Char(' ') + explanation(candidate, canSelect, language);
}

QString RemovalReviewRow::kindText(const CleanupCandidate& candidate, bool canSelect, const QString& language)
{
    // Only a locked launch agent is called a system startup item. One that can be selected keeps
    // the ordinary title of its kind.
    if (candidate.kind == K::launchAgent && !canSelect)
        return pickText(language, QStringLiteral("System startup item"), QStringLiteral("系统启动项"));
    return title(candidate.kind, language);
}

QString RemovalReviewRow::statusText(const CleanupCandidate& candidate, bool canSelect, const QString& language)
{
    // The lock wins over the level, so a locked candidate of level review is marked as protected.
    // The empty result at the end makes rebuildTexts() hide the label.
    if (!canSelect)
        return I18n::t(QStringLiteral("protected"), language);
    if (candidate.safetyLevel == L::review)
        return I18n::t(QStringLiteral("reviewNeeded"), language);
    return {};
}

QString RemovalReviewRow::whyText(const CleanupCandidate& candidate, bool canSelect, const QString& language)
{
    // For a locked row this is the same text as its impact line, since both come from
    // explanation(). The evidence is shown only when the candidate can be selected.
    return canSelect ? candidate.evidence : explanation(candidate, canSelect, language);
}

bool RemovalReviewRow::showsNotes(const CleanupCandidate& candidate, bool canSelect)
{
    // Notes of a locked candidate are left out even when it has some.
    return canSelect && !candidate.note.isEmpty();
}

// Empty for a path that ends in a slash. ReviewCandidateModel works out its name parts from this
// same text, so those offsets fit what the row shows.
QString RemovalReviewRow::fileName(const CleanupCandidate& candidate) { return QFileInfo(candidate.path).fileName(); }

// The point is a pair of character offsets and not a position: x is the first one kept, y the one
// after the last.
void RemovalReviewRow::setFileNameKept(QPoint part) { m_fileName->setKeptPart(std::pair(part.x(), part.y())); }

QString RemovalReviewRow::impactText() const { return m_impact->text(); }

QStringList RemovalReviewRow::detailTitles() const
{
    QStringList titles;
    // Only direct children are asked, so widgets inside a line are not searched.
    for (auto* line : m_details->findChildren<EvidenceLine*>(QString(), Qt::FindDirectChildrenOnly))
        titles.append(line->title());
    return titles;
}

void RemovalReviewRow::rebuildTexts()
{
    const QString& language = m_language;
    // Orange needs both conditions, so a locked row stays in the secondary colour even when its
    // level is review.
    const bool reviewTint = m_canSelect && m_candidate.safetyLevel == L::review;
    const QColor secondary = shell::secondaryTextColor(this);
    const QColor lineColour = reviewTint ? SystemColors::orange().resolved(palette()) : secondary;

    m_check->setChecked(m_isSelected);
    m_check->setEnabled(m_canSelect);
    // The name carries the full path, because the checkbox has no text of its own and file names
    // may repeat between rows.
    m_check->setAccessibleName((m_canSelect ? pickText(language, QStringLiteral("Remove "), QStringLiteral("移除 "))
                                            : pickText(language, QStringLiteral("Protected, keep "), QStringLiteral("受保护，保留 ")))
                               + m_candidate.path);
    // Follows the same split as impactLine(), but a selectable row gives the effect of removal
    // alone, without the remark on how it was matched.
    m_check->setAccessibleDescription(m_canSelect ? userImpact(m_candidate.kind, language)
                                                  : explanation(m_candidate, false, language));
    shell::setPlainToolTip(m_check, m_candidate.path);

    m_disclosure->setIcon(shell::SymbolImage::icon(m_expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                                   secondary, 10));
    m_disclosure->setAccessibleName(m_candidate.path);

    m_fileName->setFullText(fileName());
    shell::setPlainToolTip(m_fileName, m_candidate.path);
    m_kind->setText(kindText(m_candidate, m_canSelect, language));
    setColor(m_kind, lineColour);
    const QString status = statusText(m_candidate, m_canSelect, language);
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());
    setColor(m_status, lineColour);
    m_lockIcon->setVisible(!m_canSelect);
    // The pixmap is made for the current pixel ratio and colour, so it has to be made again when
    // the palette changes. A selectable row hides the icon and skips the work.
    if (!m_canSelect)
        m_lockIcon->setPixmap(shell::SymbolImage::pixmap(QStringLiteral("lock.fill"), 11, lineColour, devicePixelRatioF()));
    m_impact->setText(impactLine(m_candidate, m_canSelect, language));
    setColor(m_impact, secondary);
    m_size->setText(m_candidate.sizeText());
    setColor(m_size, secondary);
    // Only the text role is changed in a copy of the label's palette, so its other colours stay.
    QPalette namePalette = m_fileName->palette();
    namePalette.setColor(QPalette::WindowText, shell::primaryTextColor(this));
    m_fileName->setPalette(namePalette);
    rebuildDetails();
    update();
}

void RemovalReviewRow::rebuildDetails()
{
    // The old lines go before the test below, so a closed row keeps none in its layout and an open
    // one does not gather duplicates.
    clearLayout(m_detailsLayout);
    m_details->setVisible(m_expanded);
    if (!m_expanded)
        return;
    // The layout belongs to m_details, so adding a line also hands its ownership to that widget.
    m_detailsLayout->addWidget(new EvidenceLine(I18n::t(QStringLiteral("path"), m_language), m_candidate.path));
    m_detailsLayout->addWidget(new EvidenceLine(pickText(m_language, QStringLiteral("Why this belongs to the app"),
                                                         QStringLiteral("为什么与此 App 相关")),
                                                whyText(m_candidate, m_canSelect, m_language)));
    if (showsNotes(m_candidate, m_canSelect))
        m_detailsLayout->addWidget(new EvidenceLine(pickText(m_language, QStringLiteral("Notes"), QStringLiteral("注意事项")),
                                                    m_candidate.note));
    // Shown at once, so the row's height counts them before the next event turn.
    for (auto* line : m_details->findChildren<EvidenceLine*>(QString(), Qt::FindDirectChildrenOnly))
        line->setVisible(true);
}

void RemovalReviewRow::paintEvent(QPaintEvent*)
{
    // A candidate that is selected but locked gets no tint, so the row does not look as if it were
    // going to be removed.
    if (!(m_isSelected && m_canSelect))
        return;
    QPainter painter(this);
    // Painted before the child widgets, so the faint tint lies behind the texts.
    painter.fillRect(rect(), DezazerUredode::accent().withOpacity(0.045).resolved(palette()));
}

void RemovalReviewRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Colours and icons are resolved when the texts are built and do not follow the palette by
    // themselves.
    if (event->type() == QEvent::PaletteChange)
        rebuildTexts();
}

} // namespace sorvane
