/*
 * Builds the detail widgets for a repair job: a preview with a picture tile and a grid of cards, a
 * folding panel of findings and report, and a folding list of recent exports. The contents are
 * filled in once, in the constructors, from the job or model passed in. Afterwards the preview
 * just rearranges its grid when resized, and the folding panels show or hide their body. Both
 * folding panels share a base class that owns the header button and the body widget, and they put
 * their own layout into that body.
 */
#include "repairworkspace/RepairDetailPanels.h"

#include "core/AppLanguage.h"
#include "core/AppTheme.h"
#include "core/SystemColors.h"
#include "model/AppModel.h"
#include "platform/PdfDocument.h"
#include "repair/FileRepairKind.h"
#include "repair/RepairCopy.h"
#include "repair/RepairFindingLevel.h"
#include "repair/RepairExportKind.h"
#include "shell/SymbolImage.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace sorvane {

namespace {

QFont styleFont(shell::TextStyle style, QFont::Weight weight = QFont::Normal)
{
    return shell::textFont(style, weight);
}

// A header line that opens and closes its card.
QToolButton* disclosureButton(const QString& symbol, const QString& title, bool expanded, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("disclosure"));
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setText(title);
    button->setFont(styleFont(shell::TextStyle::headline));
    button->setCheckable(true);
    // The state is set before any handler is connected, so building an open panel does not report
    // a change.
    button->setChecked(expanded);
    const QColor color = shell::secondaryTextColor(parent);
    // Without a symbol the icon is a chevron that follows the state; a given symbol stays the same
    // open or closed. The lambda copies symbol and color because the toggled handler keeps using
    // it after this function has returned.
    auto iconFor = [symbol, color](bool open) {
        return shell::SymbolImage::icon(symbol.isEmpty() ? (open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"))
                                                         : symbol,
                                        color, 14);
    };
    button->setIcon(iconFor(expanded));
    QObject::connect(button, &QToolButton::toggled, button, [button, iconFor](bool open) { button->setIcon(iconFor(open)); });
    // Flat, with a ring while the keyboard's focus is on it.
    button->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid transparent; border-radius: 4px; padding: 0; } "
                                         "QToolButton:focus { border-color: palette(highlight); }"));
    return button;
}

// The largest picture the tile ever needs; larger files are decoded scaled down.
constexpr int tileDecodeLimit = 512;

// Asks for the size before decoding, so a 4000 x 3000 picture is decoded straight to 512 x 384.
// The limit is a square, so it also holds when the automatic transform turns the picture on its
// side. If the format cannot tell its size in advance, the picture is decoded in full. A failed
// read gives a null image.
QImage readImage(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > tileDecodeLimit || size.height() > tileDecodeLimit))
        reader.setScaledSize(size.scaled(tileDecodeLimit, tileDecodeLimit, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

// A null image is the common answer for a missing diagnosis, a kind without a picture and a file
// that cannot be read; make() then shows the placeholder.
QImage FileVisualPreview::image(const FileRepairJob& job)
{
    if (!job.diagnostic)
        return {};
    if (job.diagnostic->kind == FileRepairKind::imageFile)
        return readImage(job.sourceURL);
    if (job.diagnostic->kind == FileRepairKind::pdfDocument) {
        const auto document = platform::PdfDocument::open(job.sourceURL);
        // Page 0 is requested below, so a document without pages has to be turned away first.
        if (!document || document->pageCount() < 1)
            return {};
        return document->thumbnail(0, pdfThumbnailSize);
    }
    return {};
}

// Returns a tile of fixed size, owned by `parent`, holding either the picture or a symbol with two
// lines of text. The picture is loaded during this call, so the caller waits for the decoding.
QWidget* FileVisualPreview::make(const FileRepairJob& job, const QString& language, QWidget* parent)
{
    auto* tile = new RepairViewParts::Card(parent, 10);
    tile->setObjectName(QStringLiteral("fileVisualPreview"));
    tile->setColors(AppTheme::chip(), 0.7, AppTheme::border());
    tile->setFixedSize(178, 142);
    auto* stack = new QVBoxLayout(tile);
    stack->setContentsMargins(8, 8, 8, 8);
    stack->setSpacing(8);
    const QImage picture = image(job);
    if (!picture.isNull()) {
        auto* label = new QLabel(tile);
        label->setObjectName(QStringLiteral("previewPicture"));
        // 162 x 126 is the 178 x 142 tile less its 8-pixel margins on each side. On a screen with
        // ratio 2 the picture is scaled to fit 324 x 252 device pixels, and the ratio set on the
        // pixmap brings it back to the logical size. Without that it would overflow the tile.
        const qreal dpr = tile->devicePixelRatioF();
        QPixmap pixmap = QPixmap::fromImage(
            picture.scaled(QSize(162, 126) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        pixmap.setDevicePixelRatio(dpr);
        label->setPixmap(pixmap);
        label->setAlignment(Qt::AlignCenter);
        stack->addWidget(label);
        return tile;
    }
    // A job that has not been diagnosed has no kind yet, so it gets a general document symbol and
    // name.
    const QString symbol = job.diagnostic ? systemImage(job.diagnostic->kind) : QStringLiteral("doc");
    const QString name = job.diagnostic ? rawValue(job.diagnostic->kind) : QStringLiteral("File");
    stack->addStretch(1);
    stack->addWidget(RepairViewParts::symbol(symbol, 36, AppTheme::blue().resolved(tile->palette()), 36, tile), 0,
                     Qt::AlignHCenter);
    QLabel* kind = RepairViewParts::text(RepairCopy::text(name, language), styleFont(shell::TextStyle::caption, QFont::DemiBold),
                                         shell::primaryTextColor(tile), tile);
    kind->setObjectName(QStringLiteral("placeholderKind"));
    stack->addWidget(kind, 0, Qt::AlignHCenter);
    stack->addWidget(RepairViewParts::text(RepairCopy::text(QStringLiteral("Structure preview"), language),
                                           styleFont(shell::TextStyle::caption2), shell::secondaryTextColor(tile), tile),
                     0, Qt::AlignHCenter);
    stack->addStretch(1);
    return tile;
}

RepairPreviewPanel::RepairPreviewPanel(const FileRepairJob& job, const QString& language, QWidget* parent)
    : Card(parent)
{
    setObjectName(QStringLiteral("repairPreviewPanel"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(18, 18, 18, 18);
    stack->setSpacing(12);
    stack->addWidget(RepairViewParts::text(RepairCopy::text(QStringLiteral("Preview"), language),
                                           styleFont(shell::TextStyle::headline), shell::primaryTextColor(this), this));
    // This return leaves the panel without a grid, which is why layoutGrid tests m_grid before
    // using it.
    if (!job.diagnostic || job.diagnostic->previewItems.isEmpty()) {
        stack->addWidget(RepairViewParts::text(pickText(language, QStringLiteral("Preview appears after diagnosis."),
                                                        QStringLiteral("诊断完成后显示预览。")),
                                               styleFont(shell::TextStyle::body), shell::secondaryTextColor(this), this, true));
        return;
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    m_tile = FileVisualPreview::make(job, language, this);
    row->addWidget(m_tile, 0, Qt::AlignTop);
    m_grid = new QWidget(this);
    // Constructing the layout with m_grid as its parent installs it there, so it can be fetched
    // again through layout() and cast back.
    new QGridLayout(m_grid);
    m_grid->layout()->setContentsMargins(0, 0, 0, 0);
    static_cast<QGridLayout*>(m_grid->layout())->setSpacing(10);
    const QColor blue = AppTheme::blue().resolved(palette());
    for (const RepairPreviewItem& item : job.diagnostic->previewItems) {
        auto* card = new RepairViewParts::Card(m_grid, 10);
        card->setMinimumWidth(190);
        auto* line = new QHBoxLayout(card);
        line->setContentsMargins(12, 12, 12, 12);
        line->setSpacing(10);
        line->addWidget(RepairViewParts::symbol(item.systemImage, 16, blue, 22, card), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        QLabel* title = RepairViewParts::text(RepairCopy::text(item.title, language),
                                              styleFont(shell::TextStyle::body, QFont::DemiBold), shell::primaryTextColor(card), card);
        // An explicit small minimum lets the label become narrower than its text, so a long title
        // does not force its column wider than the others.
        title->setMinimumWidth(10);
        texts->addWidget(title);
        // An archive without an entry list shows what its extraction found, once done.
        const bool extracted = job.outcome && job.outcome->exportKind == RepairExportKind::extractedContents &&
                               item.title == QLatin1String("Readable entries") &&
                               item.detail == QLatin1String("No entry list available yet.");
        // The condition above compares the item's untranslated title and detail with fixed English
        // texts. If either wording changes where the items are made, the extraction's message no
        // longer replaces the detail.
        QLabel* detail = RepairViewParts::text(RepairCopy::text(extracted ? job.outcome->message : item.detail, language),
                                               styleFont(shell::TextStyle::caption),
                                               shell::secondaryTextColor(card), card, true, true);
        // Three lines at most.
        detail->setMaximumHeight(QFontMetrics(detail->font()).lineSpacing() * 3);
        texts->addWidget(detail);
        texts->addStretch(1);
        line->addLayout(texts, 1);
        // The cards are only collected here; layoutGrid gives them their cells once the number of
        // columns is known.
        m_items.append(card);
    }
    row->addWidget(m_grid, 1);
    stack->addLayout(row);
    layoutGrid();
}

// Places the cards for the grid's present width. It runs once at the end of the constructor,
// before the panel has its final size, and again on each resize.
void RepairPreviewPanel::layoutGrid()
{
    if (!m_grid)
        return;
    // As many columns of at least 190 as fit, sharing the width.
    const int width = std::max(190, m_grid->width());
    // n columns need 190n + 10(n - 1) pixels, so n is at most (width + 10) / 200. A width of 590
    // gives 3 columns, and 589 gives 2.
    const int columns = std::max(1, (width + 10) / (190 + 10));
    // Most steps of a resize keep the count, and the grid then stretches by itself without the
    // cards being taken out and put back.
    if (columns == m_columns)
        return;
    m_columns = columns;
    // Taking a card out of the layout neither deletes nor reparents it; it just frees the cell so
    // that the card can be added at a new one.
    auto* grid = static_cast<QGridLayout*>(m_grid->layout());
    for (QWidget* item : m_items)
        grid->removeWidget(item);
    // Cards fill the grid row by row: with 3 columns, card 4 goes to row 1, column 1, both counted
    // from 0.
    for (int i = 0; i < m_items.size(); ++i)
        grid->addWidget(m_items[i], i / columns, i % columns);
    // Columns no longer in use must go back to stretch 0. After a change from 3 columns to 2, the
    // empty third would otherwise still claim a share of the width.
    for (int c = 0; c < 8; ++c)
        grid->setColumnStretch(c, c < columns ? 1 : 0);
}

void RepairPreviewPanel::resizeEvent(QResizeEvent* event)
{
    Card::resizeEvent(event);
    layoutGrid();
}

// Builds one row for a finding: the level's symbol on the left, then the title with a pill naming
// the level, and the detail below. Title and level pass through RepairCopy for the language, while
// the detail is shown as it was recorded.
QWidget* makeRepairFindingRow(const RepairFinding& finding, const QString& language, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("repairFindingRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 7, 0, 7);
    line->setSpacing(12);
    // Symbol and pill share this tint. The symbol needs a concrete colour for the row's palette,
    // whereas the pill is handed the adaptive one.
    const AdaptiveColor levelTint = tint(finding.level);
    line->addWidget(RepairViewParts::symbol(systemImage(finding.level), 16, levelTint.resolved(row->palette()), 24, row),
                    0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(RepairViewParts::text(RepairCopy::text(finding.title, language), styleFont(shell::TextStyle::body, QFont::Medium),
                                              shell::primaryTextColor(row), row));
    titleRow->addWidget(new RepairViewParts::Pill(QString(), RepairCopy::text(rawValue(finding.level), language), levelTint,
                                                  styleFont(shell::TextStyle::caption2, QFont::DemiBold), 7, 3, row));
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    texts->addWidget(RepairViewParts::text(finding.detail, styleFont(shell::TextStyle::caption), shell::secondaryTextColor(row),
                                           row, true, true));
    line->addLayout(texts, 1);
    return row;
}

// Creates the header button and an empty body without a layout. A derived constructor runs after
// this one and installs its layout on body(), so the body may already be hidden while it is being
// filled.
RepairDisclosurePanel::RepairDisclosurePanel(const QString& symbol, const QString& title, bool expanded, int spacing,
                                             QWidget* parent)
    : Card(parent), m_expanded(expanded)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(18, 18, 18, 18);
    stack->setSpacing(spacing);
    m_disclosure = disclosureButton(symbol, title, expanded, this);
    stack->addWidget(m_disclosure, 0, Qt::AlignLeft);
    m_body = new QWidget(this);
    stack->addWidget(m_body);
    m_body->setVisible(expanded);
    // Connected after the initial state is set, so from here on a toggle means a real change by
    // the user or by setExpanded.
    connect(m_disclosure, &QToolButton::toggled, this, &RepairDisclosurePanel::setExpanded);
}

// Reached both from the button's toggled signal and from direct calls, and keeps button, body and
// m_expanded in step.
void RepairDisclosurePanel::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    // Must be stored before setChecked: on a direct call the button emits toggled, which enters
    // this function again. The repeated call then finds the state equal and returns, so
    // expandedChanged is emitted once. After a click the button is already checked and emits
    // nothing more.
    m_expanded = expanded;
    m_disclosure->setChecked(expanded);
    m_body->setVisible(expanded);
    emit expandedChanged(expanded);
}

namespace {
// Shared by the folding header and the heading inside the body, so both carry the same words.
QString findingsTitle(const QString& language)
{
    return pickText(language, QStringLiteral("Diagnosis evidence and technical records"), QStringLiteral("诊断依据与技术记录"));
}
} // namespace

// Fills the body from top to bottom with the recommended action, the tool notes, the list of
// findings and, once there is an outcome, its report. The base class gets the title before this
// object's members exist, so it comes from a free function.
RepairFindingsPanel::RepairFindingsPanel(AppModel& model, const FileRepairDiagnostic& diagnostic,
                                         const std::optional<FileRepairOutcome>& outcome, bool expanded, QWidget* parent)
    : RepairDisclosurePanel(QString(), findingsTitle(model.language()), expanded, 10, parent)
{
    setObjectName(QStringLiteral("repairFindingsPanel"));
    const QString language = model.language();
    const QString title = findingsTitle(language);
    QWidget* const panel = body();
    auto* content = new QVBoxLayout(panel);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(10);
    const QColor secondary = shell::secondaryTextColor(this);
    content->addWidget(RepairViewParts::text(diagnostic.recommendedAction, styleFont(shell::TextStyle::caption), secondary,
                                             panel, true, true));
    for (const QString& note : diagnostic.toolNotes)
        content->addWidget(RepairViewParts::text(note, styleFont(shell::TextStyle::caption), secondary, panel, true));

    auto* header = new QHBoxLayout;
    header->addWidget(RepairViewParts::text(title, styleFont(shell::TextStyle::headline), shell::primaryTextColor(this), panel));
    header->addStretch(1);
    // Without an outcome the heading stands alone. With one, teal is kept for the repaired state
    // and the other states are orange.
    if (outcome) {
        const AdaptiveColor stateTint = outcome->state == RepairOutcomeState::repaired ? AppTheme::teal() : SystemColors::orange();
        auto* pill = new RepairViewParts::Pill(QString(), RepairCopy::text(rawValue(outcome->state), language), stateTint,
                                               styleFont(shell::TextStyle::caption, QFont::DemiBold), 8, 5, panel);
        pill->setObjectName(QStringLiteral("outcomeStatePill"));
        header->addWidget(pill);
    }
    content->addLayout(header);

    // Created without a parent because the scroll area takes ownership when setWidget is called
    // below.
    auto* rows = new QWidget;
    auto* rowStack = new QVBoxLayout(rows);
    rowStack->setContentsMargins(12, 4, 12, 4);
    rowStack->setSpacing(0);
    for (const RepairFinding& finding : diagnostic.findings)
        rowStack->addWidget(makeRepairFindingRow(finding, language, rows));
    // The list is at least 220 high; the stretch takes up the spare room so that a few findings
    // stay at the top instead of spreading out.
    rowStack->addStretch(1);
    auto* listCard = new RepairViewParts::Card(panel);
    listCard->setColors(AppTheme::surface(), 1, std::nullopt);
    auto* listLayout = new QVBoxLayout(listCard);
    listLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(listCard);
    scroll->setObjectName(QStringLiteral("findingsList"));
    // Lets the rows follow the width of the viewport, so long details wrap. As the horizontal bar
    // is switched off, rows that kept their own width could be cut off with no way to reach the
    // rest.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(rows);
    shell::makeTransparent(scroll);
    listLayout->addWidget(scroll);
    // Between 220 and 320 high: more findings scroll inside the list.
    listCard->setFixedHeight(std::clamp(rows->sizeHint().height(), 220, 320));
    content->addWidget(listCard);

    // The report belongs to the outcome, so before a repair has finished neither its heading nor
    // its card is created.
    if (outcome) {
        content->addWidget(RepairViewParts::text(pickText(language, QStringLiteral("Local report"), QStringLiteral("本地报告（原始记录）")),
                                                 styleFont(shell::TextStyle::subheadline, QFont::DemiBold),
                                                 shell::primaryTextColor(this), panel));
        auto* reportCard = new RepairViewParts::Card(panel, 10);
        reportCard->setColors(AppTheme::chip(), 0.72, std::nullopt);
        auto* reportLayout = new QVBoxLayout(reportCard);
        reportLayout->setContentsMargins(12, 12, 12, 12);
        // Starts from the platform's fixed-width font, so text aligned with spaces in the report
        // stays aligned.
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(11);
        QLabel* report = RepairViewParts::text(outcome->report, mono, secondary, reportCard, true, true);
        report->setObjectName(QStringLiteral("outcomeReport"));
        reportLayout->addWidget(report);
        content->addWidget(reportCard);
    }
}

// Lists the first records in the order the model keeps them, up to shownRecords, with a button to
// clear the history below. The rows are a snapshot: nothing here adds or removes them when the
// history changes later.
RepairHistoryPanel::RepairHistoryPanel(AppModel& model, bool expanded, QWidget* parent)
    : RepairDisclosurePanel(QStringLiteral("clock.arrow.circlepath"),
                            pickText(model.language(), QStringLiteral("Recent repair exports"), QStringLiteral("最近导出")),
                            expanded, 0, parent)
{
    setObjectName(QStringLiteral("repairHistoryPanel"));
    const QString language = model.language();
    QWidget* const panel = body();
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(0, 8, 0, 0);
    rows->setSpacing(8);
    const QList<RepairHistoryRecord>& history = model.repairHistory();
    // Taking the smaller of the two counts keeps the index within a short history. An empty one
    // gives no rows, but the clear button is still added.
    for (qsizetype i = 0; i < std::min<qsizetype>(shownRecords, history.size()); ++i) {
        const RepairHistoryRecord& record = history.at(i);
        auto* row = new QWidget(panel);
        row->setObjectName(QStringLiteral("historyRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(10);
        const AdaptiveColor stateTint = record.state() == RepairOutcomeState::repaired ? AppTheme::teal() : SystemColors::orange();
        line->addWidget(RepairViewParts::symbol(systemImage(record.kind()), 16, stateTint.resolved(row->palette()), 22, row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(RepairViewParts::text(record.sourceName, styleFont(shell::TextStyle::subheadline, QFont::Medium),
                                               shell::primaryTextColor(row), row));
        texts->addWidget(RepairViewParts::text(RepairCopy::text(rawValue(record.state()), language) + QStringLiteral(" · ")
                                                   + record.outputSizeText(),
                                               styleFont(shell::TextStyle::caption), shell::secondaryTextColor(row), row));
        line->addLayout(texts, 1);
        // Checked once while the row is built; icon, tooltip and enabled state all follow this one
        // answer, so they cannot contradict each other.
        const bool exists = record.outputExists();
        auto* reveal = new QToolButton(row);
        reveal->setObjectName(QStringLiteral("revealHistoryOutput"));
        reveal->setAutoRaise(true);
        reveal->setIcon(shell::SymbolImage::icon(exists ? QStringLiteral("folder") : QStringLiteral("exclamationmark.folder"),
                                                 AppTheme::blue().resolved(row->palette()), 16));
        reveal->setToolTip(exists ? QStringLiteral("Show in File Manager") : QStringLiteral("Output is no longer available"));
        reveal->setEnabled(exists);
        // The record is copied into the handler because the model's list can be changed or cleared
        // while the row is still on screen. The model itself is held by reference and so must
        // outlive the button. The output path is resolved at the click, and a record that yields
        // none does nothing.
        connect(reveal, &QToolButton::clicked, this, [&model, record] {
            if (const std::optional<QString> output = record.outputURL())
                model.revealRepairOutput(*output);
        });
        line->addWidget(reveal);
        rows->addWidget(row);
    }
    auto* last = new QHBoxLayout;
    last->addStretch(1);
    auto* clear = new QPushButton(model.t(QStringLiteral("clearHistory")), panel);
    clear->setObjectName(QStringLiteral("clearHistoryButton"));
    clear->setFlat(true);
    // Asks the model to clear its history and leaves this panel's rows as they are; replacing the
    // panel is up to whoever shows it.
    connect(clear, &QPushButton::clicked, this, [&model] { model.clearRepairHistory(); });
    last->addWidget(clear);
    rows->addLayout(last);
}

} // namespace sorvane
