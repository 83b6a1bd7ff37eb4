/*
 * Builds the detail pane for one application as a rounded card, or a start hint when no
 * application is given. The constructor stores the application and its flags, then calls
 * rebuild(), which discards the previous body and makes a scrolling content part above a fixed
 * action bar. Model signals and colour changes lead back to rebuild(), so texts, icons and colours
 * are read again from the model and palette instead of being patched in place.
 * ScopeGroup::groups() sorts the cleanup candidates into the rows of the content part. The two
 * buttons only hand the application to the callbacks; no files are touched here. The card's
 * surface and outline are painted separately from the body.
 */
#include "removalworkspace/RemovalWorkspaceDetail.h"

#include "removalworkspace/ElidedLabel.h"
#include "removalworkspace/LocalizedAppStatus.h"
#include "removalworkspace/RemovalActionStyle.h"

#include "core/AppLanguage.h"
#include "core/ByteCountFormatter.h"
#include "core/DezazerUredode.h"
#include "core/SystemColors.h"
#include "model/AppModel.h"
#include "shell/RemovalAppIcon.h"
#include "shell/ShellStyle.h"
#include "removalworkspace/WorkspaceSymbols.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace sorvane {

namespace {

using Kind = CleanupCandidate::Kind;

// One row of the grouping table. The pointers refer to string literals, so nothing has to be
// freed. The Chinese title holds UTF-8 bytes and must be decoded with fromUtf8; fromLatin1 would
// garble it.
struct GroupRow {
    const char* id;
    const char* english;
    const char* chinese;
    const char* symbol;
    QList<Kind> kinds;
};

// The order of the rows is the order on screen. Each kind stands in one row only, so a candidate
// is counted once; listing a kind twice would count its size in two groups. A kind that is in no
// row doesn't show up in the pane at all, so a new kind needs a place here.
const QList<GroupRow>& groupTable()
{
    // Built on the first call and kept for the life of the program, which is why a reference can
    // be returned.
    static const QList<GroupRow> table = {
        {"app", "Application", "应用本体", "app", {Kind::appBundle, Kind::appLink}},
        {"data", "Support & preferences", "支持文件与偏好设置", "folder",
         {Kind::applicationSupport, Kind::preferences, Kind::container, Kind::groupContainer,
          Kind::applicationScripts, Kind::savedState}},
        {"cache", "Caches, logs & installers", "缓存、日志与安装包", "archivebox",
         {Kind::cache, Kind::logs, Kind::installer}},
        {"background", "Startup & background items", "启动项与后台组件", "gearshape.2",
         {Kind::launchAgent, Kind::privilegedHelper}},
    };
    return table;
}

// Wrapping is off by default. Texts that may be longer than a narrow pane pass true, otherwise
// their full width becomes the label's minimum width.
QLabel* label(const QString& text, const QFont& font, QWidget* parent, bool wrap = false)
{
    QLabel* result = shell::plainLabel(text, parent);
    result->setFont(font);
    result->setWordWrap(wrap);
    return result;
}

// Makes a label that shows only a symbol. The object name carries the symbol, for example
// "symbol:lock", so a lookup can tell which one is shown.
QLabel* symbolLabel(const QString& name, int size, const QColor& color, QWidget* parent)
{
    auto* result = new QLabel(parent);
    // Drawn for the parent's pixel ratio, so the symbol stays sharp on a scaled display. The
    // parent must not be null here.
    result->setPixmap(WorkspaceSymbols::pixmap(name, size, color, parent->devicePixelRatioF()));
    result->setAccessibleName(QString());
    result->setObjectName(QStringLiteral("symbol:") + name);
    return result;
}

QWidget* hairline(const QColor& color, QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    // A plain widget paints no background of its own accord; with this set, Qt fills it with the
    // palette's Window colour, which is replaced below.
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, color);
    line->setPalette(p);
    return line;
}

// The font is taken by value, so the caller's font keeps its spacing. The tracking is in pixels
// per letter, and a negative value such as -0.8 moves the letters closer together.
QFont withTracking(QFont font, qreal tracking)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

} // namespace

// Walks the table and, for each row, collects the candidates of its kinds, so groups follow the
// table and items keep the order they have in the application. With one appBundle, two cache and
// one logs candidate the result is "app" with 1 item and "cache" with 3; "data" and "background"
// are left out.
QList<RemovalWorkspaceDetail::ScopeGroup> RemovalWorkspaceDetail::ScopeGroup::groups(const AppInfo& app, bool chinese)
{
    QList<ScopeGroup> groups;
    for (const GroupRow& row : groupTable()) {
        ScopeGroup group {QString::fromLatin1(row.id),
                          chinese ? QString::fromUtf8(row.chinese) : QString::fromUtf8(row.english),
                          QString::fromLatin1(row.symbol),
                          {}};
        for (const CleanupCandidate& candidate : app.cleanupCandidates) {
            if (row.kinds.contains(candidate.kind))
                group.items.append(candidate);
        }
        // Empty groups are dropped here, so callers can rely on each group having at least one
        // item, and an empty list means that nothing was sorted into a group.
        if (!group.items.isEmpty())
            groups.append(group);
    }
    return groups;
}

// The application, the flags and the count are kept as passed in, and later rebuilds use the same
// values. The model's signals bring in only a new language or new status texts.
RemovalWorkspaceDetail::RemovalWorkspaceDetail(AppModel& model, std::optional<AppInfo> app, bool isWorking,
                                               bool wasRefreshed, int defaultCandidateCount, AppAction onUninstall,
                                               AppAction onGuidance, QWidget* parent)
    : ThemedWidget(parent),
      m_model(model),
      m_app(std::move(app)),
      m_isWorking(isWorking),
      m_wasRefreshed(wasRefreshed),
      m_defaultCandidateCount(defaultCandidateCount),
      m_onUninstall(std::move(onUninstall)),
      m_onGuidance(std::move(onGuidance))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Looping over a braced list works because these signals share one pointer type; a signal with
    // other parameters would need its own connect.
    for (auto signal : {&AppModel::languageChanged, &AppModel::isScanningChanged, &AppModel::scanStatusTextChanged,
                        &AppModel::cleanupStatusTextChanged})
        connect(&m_model, signal, this, &RemovalWorkspaceDetail::rebuild);
    // Comes last because rebuild() adds the body to the layout created above.
    rebuild();
}

// Takes English first and Chinese second, while t() of RemovalGuidanceSheet takes them the other
// way round. The language is read from the model at each call, so a rebuild is enough to switch
// it.
QString RemovalWorkspaceDetail::pair(const QString& english, const QString& chinese) const
{
    return pickText(m_model.language(), english, chinese);
}

// Contrast affects only the outline, which is drawn in paintEvent(), so a repaint will do and the
// body can stay.
void RemovalWorkspaceDetail::setIncreasedContrast(bool increased)
{
    m_increasedContrast = increased;
    update();
}

// In logical pixels. paintEvent() uses it both for the pen and for the inset of the card, so the
// two can't drift apart.
qreal RemovalWorkspaceDetail::outlineWidth() const
{
    return m_increasedContrast ? 2.0 : 0.7;
}

// Pixmaps, style sheets and label palettes hold fixed colours, so a repaint alone would leave the
// old ones in place. The body has to be made again.
void RemovalWorkspaceDetail::refreshColors()
{
    // Every colour is taken while building.
    if (m_layout)
        rebuild();
}

// Replaces the whole body, so the scroll position and any selected text start afresh. Pointers to
// widgets inside the body must not be kept across a call.
void RemovalWorkspaceDetail::rebuild()
{
    // Deleting the body at once also destroys its children and takes it out of the layout, so the
    // old and the new body never share the card.
    if (m_body)
        delete m_body;
    // Both buttons belonged to the deleted body. They are set again in buildActionBar(), and stay
    // null when there is no application.
    m_uninstall = nullptr;
    m_guidance = nullptr;
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_app) {
        auto* scroll = new QScrollArea(body);
        // The content follows the width of the viewport. With the horizontal bar off, long labels
        // have to wrap or be elided, and only the height scrolls.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(buildContent());
        shell::makeTransparent(scroll);
        // The stretch gives all spare height to the scroll area, so the action bar stays at the
        // bottom of the card and doesn't scroll away.
        column->addWidget(scroll, 1);
        column->addWidget(buildActionBar());
    } else {
        column->addWidget(buildEmptyState());
    }
    m_body = body;
    m_layout->addWidget(body);
}

// Shown when there is no application. The returned widget has no parent yet; rebuild() gives it
// one by adding it to the body's layout. The same holds for the action bar.
QWidget* RemovalWorkspaceDetail::buildEmptyState()
{
    const QPalette& p = palette();
    const bool scanning = m_model.isScanning();
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(36, 36, 36, 36);
    column->setSpacing(20);
    // Together with the equal stretch at the end, this keeps the block centred vertically.
    column->addStretch(1);
    column->addWidget(symbolLabel(scanning ? QStringLiteral("doc.text.magnifyingglass") : QStringLiteral("square.stack.3d.up"),
                                  58, DezazerUredode::accent().resolved(p), box));
    QLabel* headline = label(pair(QStringLiteral("Start with one app."), QStringLiteral("从一个 App 开始。")),
                             withTracking(shell::systemFont(30, QFont::DemiBold), -0.8), box);
    shell::setLabelColor(headline, DezazerUredode::ink().resolved(p));
    column->addWidget(headline);
    QLabel* hint = label(scanning ? pair(QStringLiteral("Reading the apps on this computer."), QStringLiteral("正在读取这台电脑的应用列表。"))
                                  : pair(QStringLiteral("Choose an app on the left to review its files here."),
                                         QStringLiteral("从左侧选择应用，在这里审查它的文件。")),
                         shell::systemFont(14), box, true);
    shell::setLabelColor(hint, DezazerUredode::muted().resolved(p));
    column->addWidget(hint);
    if (scanning) {
        auto* bar = new QProgressBar(box);
        // Equal minimum and maximum of 0 make Qt show a busy indicator, as the length of a scan
        // isn't known.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setMaximumWidth(220);
        bar->setFixedHeight(6);
        QPalette barPalette = bar->palette();
        barPalette.setColor(QPalette::Highlight, DezazerUredode::accent().resolved(p));
        bar->setPalette(barPalette);
        column->addWidget(bar);
    }
    column->addStretch(1);
    return box;
}

// Builds the scrolling part from top to bottom: identity, disk and memory figures, then the
// related files. It needs m_app to be set, which rebuild() checks first. The scroll area becomes
// the owner of the returned widget.
QWidget* RemovalWorkspaceDetail::buildContent()
{
    const AppInfo& app = *m_app;
    const QPalette& p = palette();
    const QString language = m_model.language();
    // Needed beside pair() for texts with a number in them, where the number's place in the
    // sentence depends on the language.
    const bool chinese = isSimplifiedChinese(language);
    const QColor ink = DezazerUredode::ink().resolved(p);
    const QColor muted = DezazerUredode::muted().resolved(p);
    const QColor accent = DezazerUredode::accent().resolved(p);
    const QColor inset = DezazerUredode::inset().resolved(p);

    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(20);

    // Identity.
    auto* identity = new QVBoxLayout;
    identity->setSpacing(14);
    auto* identityRow = new QHBoxLayout;
    identityRow->setSpacing(18);
    auto* tile = new QWidget(content);
    auto* tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(8, 8, 8, 8);
    tileLayout->addWidget(new RemovalAppIcon(app, 64, tile));
    tile->setObjectName(QStringLiteral("iconTile"));
    tile->setAttribute(Qt::WA_StyledBackground);
    // The alpha has to be written out with HexArgb, since plain name() drops it: an inset of
    // #f0f0f0 becomes #80f0f0f0. The #iconTile selector keeps the fill and the rounding off the
    // icon inside.
    QColor tileFill = inset;
    tileFill.setAlphaF(0.5);
    tile->setStyleSheet(QStringLiteral("#iconTile { background: %1; border-radius: 18px; }").arg(tileFill.name(QColor::HexArgb)));
    identityRow->addWidget(tile, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(7);
    QLabel* name = label(app.displayName(language), withTracking(shell::systemFont(28, QFont::DemiBold), -0.7), content, true);
    name->setObjectName(QStringLiteral("name"));
    shell::setLabelColor(name, ink);
    names->addWidget(name);
    auto* identifier = new ElidedLabel(app.bundleIdentifier, Qt::ElideMiddle, content);
    identifier->setFont(shell::systemFont(12));
    identifier->setTextInteractionFlags(Qt::TextSelectableByMouse);
    shell::setLabelColor(identifier, muted);
    names->addWidget(identifier);
    auto* status = new QHBoxLayout;
    status->setSpacing(4);
    // Protection wins over running: an application that is both gets the lock, because that state
    // decides whether it can be removed.
    const QString statusSymbol = app.isProtected ? QStringLiteral("lock")
                                 : app.isRunning ? QStringLiteral("waveform.path")
                                                 : QStringLiteral("checkmark.circle");
    status->addWidget(symbolLabel(statusSymbol, 12, accent, content));
    QLabel* statusText = label(localizedAppStatus(app, language), shell::systemFont(12, QFont::Medium), content);
    statusText->setObjectName(QStringLiteral("status"));
    shell::setLabelColor(statusText, accent);
    status->addWidget(statusText);
    status->addStretch(1);
    names->addLayout(status);
    identityRow->addLayout(names, 1);
    identity->addLayout(identityRow);
    // Eliding in the middle keeps both the start of the path and the application's own name in
    // view; the tooltip has the full path.
    auto* path = new ElidedLabel(app.path, Qt::ElideMiddle, content);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    path->setFont(mono);
    shell::setPlainToolTip(path, app.path);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    shell::setLabelColor(path, muted);
    identity->addWidget(path);
    stack->addLayout(identity);

    // Footprint.
    auto* footprint = new QHBoxLayout;
    footprint->setSpacing(16);
    footprint->setContentsMargins(0, 0, 0, 4);
    auto* disk = new QVBoxLayout;
    disk->setSpacing(6);
    auto* total = new ElidedLabel(app.totalDiskText(), Qt::ElideRight, content);
    total->setObjectName(QStringLiteral("total"));
    total->setFont(withTracking(shell::systemFont(40, QFont::Medium), -1.6));
    total->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    shell::setLabelColor(total, ink);
    disk->addWidget(total);
    auto* caption = new QHBoxLayout;
    caption->setSpacing(6);
    // The captions beside a figure wrap, so a narrow pane never cuts its side.
    QLabel* discovered = label(pair(QStringLiteral("App and discovered files"), QStringLiteral("App 与已发现文件的占用")),
                               shell::systemFont(12), content, true);
    shell::setLabelColor(discovered, muted);
    caption->addWidget(discovered);
    if (m_wasRefreshed) {
        caption->addWidget(symbolLabel(QStringLiteral("checkmark.circle.fill"), 12, accent, content));
        QLabel* refreshed = label(pair(QStringLiteral("Recalculated"), QStringLiteral("已重新计算")), shell::systemFont(12), content);
        shell::setLabelColor(refreshed, accent);
        caption->addWidget(refreshed);
    }
    caption->addStretch(1);
    disk->addLayout(caption);
    // On a line of its own, so it wraps across the pane's width.
    if (!app.diskSizeComplete) {
        QLabel* partial = label(pair(QStringLiteral("Some files could not be read; a lower bound is shown"),
                                     QStringLiteral("部分文件无法读取，显示已发现的下限")),
                                shell::systemFont(12), content, true);
        shell::setLabelColor(partial, SystemColors::orange().resolved(p));
        disk->addWidget(partial);
    }
    footprint->addLayout(disk, 1);
    footprint->addSpacing(4);
    auto* memory = new QVBoxLayout;
    memory->setSpacing(6);
    QLabel* memoryText = label(app.memoryText(), shell::systemFont(17, QFont::Medium), content);
    memoryText->setObjectName(QStringLiteral("memory"));
    shell::nameEmptyCell(memoryText, language);
    memoryText->setAlignment(Qt::AlignRight);
    shell::setLabelColor(memoryText, ink);
    memory->addWidget(memoryText);
    QLabel* memoryCaption = label(m_model.t(QStringLiteral("memoryColumn")), shell::systemFont(12), content);
    memoryCaption->setAlignment(Qt::AlignRight);
    shell::setLabelColor(memoryCaption, muted);
    memory->addWidget(memoryCaption);
    footprint->addLayout(memory);
    // Must follow addLayout(), because setAlignment() only finds a layout that is already inside
    // this one. It sets the memory figure level with the bottom of the disk column.
    footprint->setAlignment(memory, Qt::AlignBottom);
    stack->addLayout(footprint);

    // Scope.
    auto* scope = new QVBoxLayout;
    scope->setSpacing(14);
    scope->addWidget(hairline(DezazerUredode::line().resolved(p), content));
    auto* header = new QHBoxLayout;
    QLabel* related = label(pair(QStringLiteral("Related files"), QStringLiteral("关联文件")), shell::systemFont(16, QFont::DemiBold), content);
    shell::setLabelColor(related, ink);
    header->addWidget(related, 0, Qt::AlignBaseline);
    header->addStretch(1);
    // This count is passed in by the creator and not derived from the groups below, so it may be
    // lower than their sum: "6 suggested for removal" can stand above rows that add up to 9 found.
    const QString count = QString::number(m_defaultCandidateCount);
    QLabel* suggested = label(chinese ? QStringLiteral("建议移除 ") + count + QStringLiteral(" 项")
                                      : count + QStringLiteral(" suggested for removal"),
                              shell::systemFont(12), content, true);
    suggested->setObjectName(QStringLiteral("suggested"));
    suggested->setAlignment(Qt::AlignRight);
    shell::setLabelColor(suggested, muted);
    header->addWidget(suggested, 0, Qt::AlignBaseline);
    scope->addLayout(header);
    const QList<ScopeGroup> groups = ScopeGroup::groups(app, chinese);
    // With no groups the loop below adds nothing, so this text keeps the section from looking
    // unfinished.
    if (groups.isEmpty()) {
        QLabel* none = label(pair(QStringLiteral("No related items found yet. Review runs a fresh scan."),
                                  QStringLiteral("尚未发现关联项目。审查时会重新扫描。")),
                             shell::systemFont(13), content, true);
        shell::setLabelColor(none, muted);
        scope->addWidget(none);
    }
    for (const ScopeGroup& group : groups) {
        auto* rowWidget = new QWidget(content);
        rowWidget->setObjectName(QStringLiteral("group:") + group.id);
        auto* row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto* symbolTile = new QLabel(rowWidget);
        symbolTile->setFixedSize(36, 36);
        symbolTile->setAlignment(Qt::AlignCenter);
        symbolTile->setPixmap(WorkspaceSymbols::pixmap(group.symbol, 17, accent, devicePixelRatioF()));
        symbolTile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(inset.name()));
        symbolTile->setAccessibleName(QString());
        row->addWidget(symbolTile);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        QLabel* title = label(group.title, shell::systemFont(13, QFont::Medium), rowWidget);
        shell::setLabelColor(title, ink);
        texts->addWidget(title);
        const QString found = QString::number(group.items.size()) + (chinese ? QStringLiteral(" 项已发现") : QStringLiteral(" found"));
        QLabel* foundLabel = label(found, shell::systemFont(12), rowWidget);
        shell::setLabelColor(foundLabel, muted);
        texts->addWidget(foundLabel);
        row->addLayout(texts, 1);
        row->addSpacing(4);
        // Adds up this group's items only: 1,500,000 and 500,000 bytes are shown as the text for
        // 2,000,000. The large figure at the top comes from the application record, so the rows
        // need not add up to it.
        qint64 bytes = 0;
        for (const CleanupCandidate& item : group.items)
            bytes += item.sizeBytes;
        QLabel* size = label(ByteCountFormatter::sorvaneString(bytes), shell::systemFont(13, QFont::Medium), rowWidget);
        shell::setLabelColor(size, ink);
        row->addWidget(size);
        // Joins the parts so that a screen reader can read the row as one, such as "Caches, logs &
        // installers, 3 found, " and the size.
        rowWidget->setAccessibleName(group.title + QStringLiteral(", ") + found + QStringLiteral(", ") + size->text());
        scope->addWidget(rowWidget);
    }
    QLabel* footnote = label(pair(QStringLiteral("These are scan results. In Review, you can still keep or remove each item individually."),
                                  QStringLiteral("这里只是扫描结果。进入审查后，仍可逐项决定保留或移除。")),
                             shell::systemFont(12), content, true);
    footnote->setContentsMargins(0, 2, 0, 0);
    shell::setLabelColor(footnote, muted);
    scope->addWidget(footnote);
    stack->addLayout(scope);
    // Takes up the spare height when the content is shorter than the pane, so the sections stay
    // together at the top.
    stack->addStretch(1);
    return content;
}

// Builds the fixed part under the scroll area: progress while work is running, otherwise a note,
// and the two buttons in either case. It needs m_app to be set.
QWidget* RemovalWorkspaceDetail::buildActionBar()
{
    // A copy, because the click handlers below capture it. They hand over the application exactly
    // as it was when the bar was built.
    const AppInfo app = *m_app;
    const QPalette& p = palette();
    const QColor muted = DezazerUredode::muted().resolved(p);
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("actionBar"));
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(24, 0, 24, 20);
    column->setSpacing(12);
    column->addWidget(hairline(DezazerUredode::line().resolved(p), bar));
    if (m_isWorking) {
        // A scan text comes before a cleanup text. The general "Analyzing…" is used only when
        // neither is set; a text that is set but empty is shown as it is.
        QString text = m_model.scanStatusText().value_or(m_model.cleanupStatusText().value_or(QString()));
        if (!m_model.scanStatusText() && !m_model.cleanupStatusText())
            text = pair(QStringLiteral("Analyzing…"), QStringLiteral("正在分析…"));
        QLabel* progressLabel = label(text, shell::textFont(shell::TextStyle::caption), bar);
        progressLabel->setObjectName(QStringLiteral("progressLabel"));
        shell::setLabelColor(progressLabel, muted);
        column->addWidget(progressLabel);
        auto* progress = new QProgressBar(bar);
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedHeight(6);
        QPalette barPalette = progress->palette();
        barPalette.setColor(QPalette::Highlight, DezazerUredode::accent().resolved(p));
        progress->setPalette(barPalette);
        column->addWidget(progress);
    } else {
        auto* note = new QHBoxLayout;
        note->setSpacing(6);
        note->addWidget(symbolLabel(QStringLiteral("lock.shield"), 12, muted, bar));
        QLabel* noteText = label(app.isProtected ? pair(QStringLiteral("Protected system app. Removal is locked."), QStringLiteral("系统应用受保护，不可移除"))
                                                 : pair(QStringLiteral("Nothing moves until you confirm"), QStringLiteral("确认后才移动到回收站")),
                                 shell::systemFont(12), bar);
        noteText->setObjectName(QStringLiteral("note"));
        shell::setLabelColor(noteText, muted);
        note->addWidget(noteText, 1);
        column->addLayout(note);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_uninstall = new QPushButton(pair(QStringLiteral("Review and uninstall"), QStringLiteral("审查并卸载")), bar);
    m_uninstall->setIcon(WorkspaceSymbols::icon(QStringLiteral("arrow.right"), DezazerUredode::onButton().resolved(p), 14));
    RemovalActionStyle::apply(m_uninstall, true);
    // A protected application keeps this button disabled even when the bar is enabled at the end,
    // because Qt doesn't re-enable a child that was disabled explicitly. The guidance button has
    // no such limit and stays usable.
    m_uninstall->setEnabled(!app.isProtected);
    m_uninstall->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The callback may be empty, and calling an empty std::function would throw, so it is tested
    // first. The guidance button does the same.
    connect(m_uninstall, &QPushButton::clicked, this, [this, app] {
        if (m_onUninstall)
            m_onUninstall(app);
    });
    buttons->addWidget(m_uninstall);
    column->addLayout(buttons);
    m_guidance = new QPushButton(pair(QStringLiteral("Can't remove this app?"), QStringLiteral("这个 App 删不掉？")), bar);
    m_guidance->setObjectName(QStringLiteral("openRemovalGuidance"));
    m_guidance->setAccessibleName(m_guidance->text());
    m_guidance->setIcon(WorkspaceSymbols::icon(QStringLiteral("questionmark.circle"), DezazerUredode::accent().resolved(p), 14));
    m_guidance->setFlat(true);
    m_guidance->setCursor(Qt::PointingHandCursor);
    m_guidance->setFont(shell::systemFont(13, QFont::Medium));
    m_guidance->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; text-align: left; padding: 4px 5px; }")
                                  .arg(DezazerUredode::accent().resolved(p).name()));
    connect(m_guidance, &QPushButton::clicked, this, [this, app] {
        if (m_onGuidance)
            m_onGuidance(app);
    });
    column->addWidget(m_guidance, 0, Qt::AlignLeft);
    // Nothing in the bar responds while a scan or a removal runs.
    bar->setEnabled(!m_isWorking);
    // The card's own surface shows through, so its rounded corners stay intact.
    return bar;
}

// Paints the card behind the body. Colours are resolved from the palette at each paint, so they
// need no rebuild.
void RemovalWorkspaceDetail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = outlineWidth();
    // A pen is centred on its path, so the card is inset by half the width to keep the outline
    // from being cut at the edge. At width 2 in a pane 300 wide, the path runs from 1 to 299 and
    // the line covers 0 to 2 and 298 to 300.
    const QRectF card = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QPainterPath shape;
    shape.addRoundedRect(card, 18, 18);
    painter.fillPath(shape, DezazerUredode::surface().resolved(palette()));
    painter.setPen(QPen(DezazerUredode::line().resolved(palette()), width));
    // The painter has no brush set, so this draws just the outline over the surface filled above.
    painter.drawPath(shape);
}

} // namespace sorvane
