/*
 * Builds the result dialog from a set of values and reports the user's choices through the action
 * callbacks. build() empties the layout and makes the parts anew; the constructor, refresh(), a
 * return to the window, a palette change and a changed reveal outcome all end there, so colours,
 * texts and the Trash check are read again. State that must outlive a rebuild is kept in members,
 * not in widgets: m_revealFailure and m_dismissed. Buttons that lead to another screen call
 * dismiss() first and run their follow-up after it, and m_dismissed limits onDismiss to one call
 * however the sheet closes.
 */
#include "shell/SheetFit.h"
#include "shell/ActionResultSheet.h"

#include "core/AppLanguage.h"
#include "core/AppTheme.h"
#include "core/ByteCountFormatter.h"
#include "core/DezazerUredode.h"
#include "core/I18n.h"
#include "core/SystemColors.h"
#include "platform/FileManager.h"
#include "shell/SelectableText.h"
#include "shell/ShellStyle.h"
#include "shell/SymbolImage.h"
#include "shell/ThemedWidget.h"

#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace sorvane {

namespace {

QLabel* symbolLabel(const QString& name, int size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The pixmap is drawn once, for the parent's pixel ratio and the colour at hand; a later
    // change of either shows only after a rebuild makes a new label.
    label->setPixmap(shell::SymbolImage::pixmap(name, size, color, parent->devicePixelRatioF()));
    return label;
}

// The rounded, lightly filled card of the post-uninstall check.
class CheckCard : public shell::ThemedWidget {
public:
    using ThemedWidget::ThemedWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The colour is resolved while painting, so unlike the labels on the card the fill follows
        // a palette change with a plain repaint.
        shell::paintCard(painter, rect(), 10, AppTheme::chip().withOpacity(0.62).resolved(palette()));
    }
};

constexpr int sheetWidth = 440;
constexpr int sheetPadding = 28;
// 440 - 2 * 28 = 384. The message scroll and both follow-up blocks take this width, so their edges
// line up.
constexpr int contentWidth = sheetWidth - 2 * sheetPadding;
constexpr int checkPadding = 12;

// A scroll area `width` wide that is exactly as high as its content, up to
// `maximumHeight`; a taller content scrolls, its scroll bar beside the content
// rather than over it, so nothing of the content is cut off at the side.
// `heightAt` gives the content's height at a width.
QScrollArea* boundedScroll(QWidget* content, int maximumHeight, int width, const std::function<int(int)>& heightAt,
                           QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the content here, so callers may create it without a
    // parent.
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    shell::makeTransparent(scroll);
    // Measured at the full width, without a scroll bar. With a limit of 150, a content 150 high
    // gets no bar and exactly its height; one 151 high gets a permanent bar and a 150 high window.
    // The bar then narrows the viewport, which can only make wrapped text longer, and that
    // scrolls.
    const int fullHeight = heightAt(width);
    if (fullHeight <= maximumHeight) {
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFixedSize(width, fullHeight);
    } else {
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->setFixedSize(width, maximumHeight);
    }
    return scroll;
}

// One line of text cut in the middle to the width the layout gives it.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(QString text, QWidget* parent) : QLabel(parent), m_full(std::move(text))
    {
        // File names may contain characters that look like markup; plain text shows them
        // literally.
        setTextFormat(Qt::PlainText);
        shell::setPlainToolTip(this, m_full);
        // The ignored horizontal policy, with the zero minimum width below, lets the layout make
        // the label narrower than its text. It also keeps the setText() in resizeEvent() from
        // asking for another width in turn.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(m_full);
    }
    QString fullText() const { return m_full; }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Cuts from m_full, not from the text on show, so a label that grows wider again gets its
        // characters back.
        setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, contentsRect().width()));
    }

private:
    QString m_full;
};

void styleBordered(QPushButton* button, const QString& symbol)
{
    // The icon takes the button's text colour as it is now; the rebuild on a palette change is
    // what recolours it.
    button->setIcon(shell::SymbolImage::icon(symbol, button->palette().color(QPalette::ButtonText), 14));
    button->setCursor(Qt::PointingHandCursor);
}

} // namespace

// The layout and the finished handler are made once and survive rebuilds; build() only replaces
// what the layout holds, so m_layout must exist before it runs.
ActionResultSheet::ActionResultSheet(Values values, Actions actions, QWidget* parent)
    : QDialog(parent), m_values(std::move(values)), m_actions(std::move(actions))
{
    setModal(true);
    setWindowTitle(QStringLiteral("Sorvane"));
    m_layout = new QVBoxLayout(shell::makeSheetBody(this));
    m_layout->setContentsMargins(sheetPadding, sheetPadding, sheetPadding, sheetPadding);
    m_layout->setSpacing(18);
    // Closing by the window's own means (Escape, the close box) also dismisses.
    connect(this, &QDialog::finished, this, [this] {
        // accept() in dismiss() also emits finished; the flag is set by then, so the callback does
        // not run a second time.
        if (!m_dismissed) {
            m_dismissed = true;
            if (m_actions.onDismiss)
                m_actions.onDismiss();
        }
    });
    build();
}

void ActionResultSheet::setValues(Values values)
{
    // The actions stay those given to the constructor; only the values are replaced.
    m_values = std::move(values);
    refresh();
}

void ActionResultSheet::refresh()
{
    build();
}

// ActivationChange arrives both on gaining and on losing focus, and the isActiveWindow() test
// keeps only the gain. A palette change needs a full rebuild because pixmaps, label colours and
// the OK button's style sheet hold colours that are already resolved.
void ActionResultSheet::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Coming back to the sheet re-checks the Trash item (it may have been put
    // back or emptied meanwhile) and follows an appearance change.
    if ((event->type() == QEvent::ActivationChange && isActiveWindow()) || event->type() == QEvent::ApplicationPaletteChange)
        build();
}

void ActionResultSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::background().resolved(palette()));
}

void ActionResultSheet::dismiss()
{
    if (!m_dismissed) {
        // Set before the callback, so that a callback which closes the sheet itself, and so emits
        // finished, does not enter onDismiss again.
        m_dismissed = true;
        if (m_actions.onDismiss)
            m_actions.onDismiss();
    }
    accept();
}

ActionResultSheet::TrashFollowUp ActionResultSheet::trashFollowUp(const AppTrashRecovery& recovery)
{
    // Each function holds its own copy of the recovery, so the follow-up stays usable after the
    // caller's object is gone. canReveal() is asked at each call rather than once here.
    return {recovery.originalPath(), [recovery] { return recovery.canReveal(); },
            [recovery](std::function<void(bool shown)> done) {
                platform::FileManager::showItems({recovery.trashURL()}, std::move(done));
            },
            recovery.trashURL()};
}

// Each count picks its own singular or plural: 2 removable and 1 locked give "2 items can be
// reviewed and 1 stays locked, totaling ...". The Chinese sentence needs no plural forms and is
// joined directly. The size covers the whole check, locked items included.
QString ActionResultSheet::leftoverSummary(const PostUninstallCheck& check, const QString& language)
{
    const QString r = QString::number(check.removableCandidates().size());
    const QString l = QString::number(check.lockedCandidates().size());
    const QString b = ByteCountFormatter::sorvaneString(check.totalBytes());
    if (isSimplifiedChinese(language))
        return QStringLiteral("仍有 ") + r + QStringLiteral(" 项可复查、") + l + QStringLiteral(" 项保持锁定，共 ") + b
               + QStringLiteral("。不会自动删除。");
    return countedText(check.removableCandidates().size(), QStringLiteral("%n item can be reviewed and "),
                       QStringLiteral("%n items can be reviewed and "))
           + countedText(check.lockedCandidates().size(), QStringLiteral("%n stays locked"), QStringLiteral("%n stay locked"))
           + QStringLiteral(", totaling ") + b + QStringLiteral(". Nothing else was removed automatically.");
}

// Replaces the whole content, in order: symbol, title and message, leftover check, Trash block,
// suggested screen, OK. The three in the middle appear only when their value is present, and the
// Trash block only while its item can still be revealed.
void ActionResultSheet::build()
{
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // A rebuild can start inside a click on one of these very buttons, when the reveal
            // reply comes at once. Deleting later lets that handler return first; hiding keeps the
            // old parts from showing until then.
            w->deleteLater();
        }
        // takeAt() hands over the layout item, which does not own its widget, so both have to be
        // disposed of.
        delete item;
    }
    const QString& language = m_values.language;
    const QPalette pal = palette();

    auto* symbol = symbolLabel(systemImage(m_values.kind), 54, tint(m_values.kind).resolved(pal), this);
    m_layout->addWidget(symbol, 0, Qt::AlignHCenter);

    auto* texts = new QWidget(this);
    auto* textsLayout = new QVBoxLayout(texts);
    textsLayout->setContentsMargins(0, 0, 0, 0);
    textsLayout->setSpacing(8);
    auto* title = shell::plainLabel(sorvane::title(m_values.kind, language), texts);
    title->setObjectName(QStringLiteral("resultTitle"));
    title->setFont(shell::systemFont(22, QFont::DemiBold));
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    textsLayout->addWidget(title);
    auto* message = new shell::SelectableText(m_values.message);
    message->setObjectName(QStringLiteral("resultMessage"));
    message->setFont(shell::textFont(shell::TextStyle::body));
    message->setTextAlignment(Qt::AlignHCenter);
    // Text wraps, so its height depends on the width and is asked for at the 384 pixels it will
    // get; past 150 the message scrolls.
    auto* messageScroll = boundedScroll(message, 150, contentWidth, [message](int width) { return message->heightForWidth(width); }, texts);
    messageScroll->setObjectName(QStringLiteral("resultMessageScroll"));
    textsLayout->addWidget(messageScroll);
    m_layout->addWidget(texts);

    if (m_values.postUninstallCheck)
        m_layout->addWidget(buildCheckBlock(*m_values.postUninstallCheck));

    // The order matters: an empty optional must not be read, and calling an empty std::function
    // throws. The result is stored so that showsTrashBlock() reports what was drawn, without
    // asking again.
    m_trashShown = m_values.appRecovery && m_values.appRecovery->canReveal && m_values.appRecovery->canReveal();
    if (m_trashShown)
        m_layout->addWidget(buildTrashBlock(*m_values.appRecovery));

    if (const auto suggested = m_values.suggestedSidebarItem) {
        auto* open = new QPushButton(pickText(language, QStringLiteral("Open Connection Repair"),
                                              QStringLiteral("打开 VPN 卸载后网络修复")), this);
        open->setObjectName(QStringLiteral("openSuggested"));
        styleBordered(open, QStringLiteral("network"));
        // A copy for the click handler, which must not depend on m_values: setValues() may replace
        // that while the button still exists.
        const SidebarItem item = *suggested;
        connect(open, &QPushButton::clicked, this, [this, item] {
            // The sheet is dismissed before the screen changes, and the network check starts only
            // after its screen was selected. Other suggested screens open without starting
            // anything.
            dismiss();
            if (m_actions.selectSidebarItem)
                m_actions.selectSidebarItem(item);
            if (item == SidebarItem::proxyReset && m_actions.runFullNetworkCheck)
                m_actions.runFullNetworkCheck();
        });
        m_layout->addWidget(open, 0, Qt::AlignHCenter);
    }

    auto* ok = new QPushButton(I18n::t(QStringLiteral("ok"), language), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    ok->setFixedSize(220, 34);
    // Style sheets take literal colours, so both are resolved now. name() writes #rrggbb and drops
    // any transparency.
    const QColor fill = DezazerUredode::button().resolved(pal);
    const QColor onFill = DezazerUredode::onButton().resolved(pal);
    ok->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 7px; font-weight: 600; }"
                                     "QPushButton:pressed { background: %3; }")
                          .arg(fill.name(), onFill.name(), fill.darker(115).name()));
    connect(ok, &QPushButton::clicked, this, &ActionResultSheet::dismiss);
    m_layout->addWidget(ok, 0, Qt::AlignHCenter);

    // Parts made while the sheet is up must be shown explicitly.
    for (int i = 0; i < m_layout->count(); ++i)
        if (QWidget* w = m_layout->itemAt(i)->widget())
            w->setVisible(true);
    // As tall as its parts, or as the screen allows, the rest scrolling.
    shell::fitSheetToContent(this, sheetWidth);
}

// A check without candidates gives a teal heading and one caption, then returns early. Otherwise
// the heading is orange and is followed by the summary, a short list and the button to the full
// review.
QWidget* ActionResultSheet::buildCheckBlock(const PostUninstallCheck& check)
{
    const QString& language = m_values.language;
    const QPalette pal = palette();
    const bool clean = check.candidates().isEmpty();
    auto* card = new CheckCard(this);
    card->setObjectName(QStringLiteral("postUninstallCheck"));
    card->setFixedWidth(contentWidth);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(checkPadding, checkPadding, checkPadding, checkPadding);
    column->setSpacing(9);

    const QColor headingColor = clean ? AppTheme::teal().resolved(pal) : SystemColors::orange().resolved(pal);
    auto* heading = new QHBoxLayout;
    heading->addWidget(symbolLabel(clean ? QStringLiteral("checkmark.shield.fill") : QStringLiteral("magnifyingglass.circle.fill"),
                                   16, headingColor, card));
    auto* headingText = shell::plainLabel(pickText(language, QStringLiteral("Post-uninstall leftover check"),
                                                   QStringLiteral("卸载残留复查")), card);
    headingText->setFont(shell::textFont(shell::TextStyle::headline));
    shell::setLabelColor(headingText, headingColor);
    heading->addWidget(headingText);
    heading->addStretch(1);
    // Counts all candidates, while the list below stops at listedCandidateLimit: with 8 found,
    // this says 8 and five rows follow.
    auto* count = shell::plainLabel(QString::number(check.candidates().size()), card);
    count->setObjectName(QStringLiteral("candidateCount"));
    QFont countFont = shell::textFont(shell::TextStyle::headline);
    count->setFont(countFont);
    heading->addWidget(count);
    column->addLayout(heading);

    // Captures by reference, which is fine only because it is called within this function and
    // never stored.
    auto caption = [&](const QString& text) {
        auto* label = shell::plainLabel(text, card);
        label->setFont(shell::textFont(shell::TextStyle::caption));
        label->setWordWrap(true);
        shell::setLabelColor(label, shell::secondaryTextColor(card));
        return label;
    };

    if (clean) {
        column->addWidget(caption(pickText(language,
                                           QStringLiteral("No matching files or startup items were found in readable locations. "
                                                          "Other components may still remain."),
                                           QStringLiteral("在可检查的位置未发现匹配的文件或启动项，不代表所有组件都已移除。"))));
        return card;
    }

    column->addWidget(caption(leftoverSummary(check, language)));

    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("candidateRows"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    const auto& candidates = check.candidates();
    // Both bounds are needed: 3 candidates give 3 rows, 8 give 5. The rest is reached through the
    // review button.
    for (qsizetype i = 0; i < candidates.size() && i < listedCandidateLimit; ++i) {
        const CleanupCandidate& candidate = candidates[i];
        // Protected candidates get a grey lock; the others get an orange document.
        const bool locked = candidate.safetyLevel == CleanupCandidate::SafetyLevel::protected_;
        auto* row = new QWidget(list);
        row->setObjectName(QStringLiteral("candidateRow"));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        auto* icon = symbolLabel(locked ? QStringLiteral("lock.fill") : QStringLiteral("doc"), 12,
                                 locked ? shell::secondaryTextColor(card) : SystemColors::orange().resolved(pal), row);
        icon->setObjectName(locked ? QStringLiteral("lock.fill") : QStringLiteral("doc"));
        rowLayout->addWidget(icon);
        auto* label = new ElidedLabel(candidate.label, row);
        label->setObjectName(QStringLiteral("candidateLabel"));
        label->setFont(shell::textFont(shell::TextStyle::caption));
        // The stretch gives the name all the room the icon and the size leave.
        rowLayout->addWidget(label, 1);
        auto* size = shell::plainLabel(candidate.sizeText(), row);
        size->setObjectName(QStringLiteral("candidateSize"));
        // Minimum keeps the size text whole; when a row is too narrow, the elided name gives way
        // instead.
        size->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        size->setFont(shell::textFont(shell::TextStyle::caption));
        shell::setLabelColor(size, shell::secondaryTextColor(card));
        rowLayout->addWidget(size);
        rows->addWidget(row);
    }
    // The rows are single lines, so their height does not depend on the width and the argument is
    // ignored. The width is 384 - 2 * 12 = 360, the inside of the card.
    auto* listScroll = boundedScroll(list, 110, contentWidth - 2 * checkPadding, [list](int) { return list->sizeHint().height(); }, card);
    listScroll->setObjectName(QStringLiteral("candidateScroll"));
    column->addWidget(listScroll);

    auto* review = new QPushButton(pickText(language, QStringLiteral("Review all leftovers"), QStringLiteral("查看全部残留")), card);
    review->setObjectName(QStringLiteral("reviewLeftovers"));
    styleBordered(review, QStringLiteral("tray.full"));
    connect(review, &QPushButton::clicked, this, [this] {
        // Dismiss, then show the leftovers screen, then scan. Each callback is optional and tested
        // on its own.
        dismiss();
        if (m_actions.selectSidebarItem)
            m_actions.selectSidebarItem(SidebarItem::leftovers);
        if (m_actions.scanLeftovers)
            m_actions.scanLeftovers();
    });
    column->addWidget(review, 0, Qt::AlignLeft);
    return card;
}

// Offers to reveal the removed app, shows why the last attempt failed if it did, and names the
// folder to restore it to. build() calls this only after canReveal() has answered true.
QWidget* ActionResultSheet::buildTrashBlock(const TrashFollowUp& recovery)
{
    const QString& language = m_values.language;
    auto* block = new QWidget(this);
    block->setObjectName(QStringLiteral("trashBlock"));
    block->setFixedWidth(contentWidth);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    auto* show = new QPushButton(pickText(language, QStringLiteral("Show app in Trash"), QStringLiteral("在回收站中显示 App")), block);
    show->setObjectName(QStringLiteral("showInTrash"));
    styleBordered(show, QStringLiteral("trash"));
    // The parameter refers into m_values, so the handler keeps a copy: new values may arrive while
    // the button still exists.
    connect(show, &QPushButton::clicked, this, [this, recovery] {
        // The item may have changed since the sheet was drawn.
        if (!recovery.canReveal || !recovery.canReveal() || !recovery.reveal)
            return;
        // The reply may come after the sheet is gone, hence the guarded pointer; the copied
        // recovery keeps the paths available until then.
        recovery.reveal([sheet = QPointer<ActionResultSheet>(this), recovery](bool shown) {
            if (!sheet)
                return;
            // absolutePath() drops the last component, so the message names the folder that holds
            // the item. Without a Trash path it falls back to the folder the app came from.
            const QString place = recovery.trashPath.isEmpty() ? recovery.originalPath : recovery.trashPath;
            const QString told = shown ? QString()
                                       : I18n::t(QStringLiteral("fileManagerUnavailable"), sheet->m_values.language)
                                             .arg(QFileInfo(place).absolutePath());
            // Repeating the same outcome leaves the sheet alone. A success after a failure
            // differs, since its text is empty, so it clears the old message and rebuilds.
            if (told == sheet->m_revealFailure)
                return;
            sheet->m_revealFailure = told;
            sheet->build();
        });
    });
    column->addWidget(show, 0, Qt::AlignLeft);
    if (!m_revealFailure.isEmpty()) {
        auto* failure = shell::plainLabel(m_revealFailure, block);
        failure->setObjectName(QStringLiteral("revealFailure"));
        failure->setFont(shell::textFont(shell::TextStyle::caption, QFont::DemiBold));
        failure->setWordWrap(true);
        shell::setLabelColor(failure, SystemColors::orange().resolved(block->palette()));
        column->addWidget(failure);
    }
    auto* advice = shell::plainLabel(
        pickText(language,
                 QStringLiteral("In the file manager, open the Trash, select the app and choose Restore. If Restore is "
                                "unavailable, move the app back to the folder below. Do not replace an existing app. This does "
                                "not restore startup items automatically."),
                 QStringLiteral("要恢复 App，请在文件管理器中打开回收站，选中该 App 后选择“恢复”。如果没有这个选项，可手动移回下方文件夹；若已有同名 App，请勿覆盖。此操作不会自动恢复启动项。")),
        block);
    advice->setFont(shell::textFont(shell::TextStyle::caption));
    advice->setWordWrap(true);
    shell::setLabelColor(advice, shell::secondaryTextColor(block));
    column->addWidget(advice);
    // Only the parent folder is shown: for an original path of /opt/apps/Foo.app it is /opt/apps.
    auto* folder = new shell::SelectableText(QFileInfo(recovery.originalPath).path(), block);
    folder->setObjectName(QStringLiteral("originalFolder"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Matches the caption's size. This relies on textFont() sizing in pixels, as pixelSize() is -1
    // for a font sized in points.
    mono.setPixelSize(shell::textFont(shell::TextStyle::caption).pixelSize());
    folder->setFont(mono);
    column->addWidget(folder);
    return block;
}

} // namespace sorvane
