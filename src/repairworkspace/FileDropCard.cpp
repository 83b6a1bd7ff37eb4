/*
 * Builds the card that takes in files for repair and passes them to the model, either through the
 * model's own file chooser or from a drop. A drag with at least one local file is accepted and
 * highlights the card; leaving or dropping removes the highlight. On a drop, the paths are queued
 * to the model instead of being handled inside the drop event.
 */
#include "repairworkspace/FileDropCard.h"

#include "core/AppLanguage.h"
#include "core/AppTheme.h"
#include "model/AppModel.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace sorvane {

namespace {
// One local file is enough to accept a mixed drag; loadDroppedFiles later skips the URLs that are
// not local.
bool carriesLocalFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            return true;
    }
    return false;
}
} // namespace

// Language, colours and the button's state are read once here, and the constructor connects
// nothing that would refresh them when the model changes.
FileDropCard::FileDropCard(AppModel& model, QWidget* parent) : Card(parent), m_model(model)
{
    setObjectName(QStringLiteral("fileDropCard"));
    setAcceptDrops(true);
    const QString language = m_model.language();
    const QPalette palette = this->palette();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    auto* tile = new RepairViewParts::Card(this, 10);
    tile->setColors(AppTheme::blue(), 0.12, std::nullopt);
    tile->setFixedSize(42, 42);
    auto* tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(RepairViewParts::symbol(QStringLiteral("tray.and.arrow.down"), 28,
                                                  AppTheme::blue().resolved(palette), 28, tile),
                          0, Qt::AlignCenter);
    heading->addWidget(tile);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(RepairViewParts::text(pickText(language, QStringLiteral("Drop files here"), QStringLiteral("将文件拖到这里")),
                                           shell::systemFont(17, QFont::DemiBold), shell::primaryTextColor(this), this));
    texts->addWidget(RepairViewParts::text(pickText(language, QStringLiteral("Keep originals. Label partial results."),
                                                    QStringLiteral("保留原件，标注部分修复结果。")),
                                           shell::textFont(shell::TextStyle::caption), shell::secondaryTextColor(this),
                                           this, true));
    heading->addLayout(texts, 1);
    column->addLayout(heading);

    m_choose = RepairViewParts::prominentButton(QStringLiteral("folder"),
                                                pickText(language, QStringLiteral("Choose Files"), QStringLiteral("选择文件")),
                                                this);
    m_choose->setObjectName(QStringLiteral("chooseFilesButton"));
    if (m_model.isDiagnosingRepair())
        RepairViewParts::showSpinner(m_choose);
    // The button is off during a diagnosis or repair, while the spinner above marks a diagnosis
    // alone. Dropping does not depend on this state.
    m_choose->setEnabled(!(m_model.isDiagnosingRepair() || m_model.repairInProgress()));
    connect(m_choose, &QPushButton::clicked, this, [this] { m_model.chooseRepairFile(); });
    column->addWidget(m_choose, 0, Qt::AlignLeft);
    column->addWidget(RepairViewParts::text(
        pickText(language, QStringLiteral("ZIP, APK, PDF, Office, MP4/MOV, images, audio · up to 50 GB per file"),
                 QStringLiteral("ZIP、APK、PDF、Office、视频、图片与音频；单个文件上限 50 GB")),
        shell::textFont(shell::TextStyle::caption2), shell::secondaryTextColor(this), this, true));
}

void FileDropCard::setTargeted(bool targeted)
{
    m_targeted = targeted;
    if (targeted)
        setColors(AppTheme::blue(), 0.12, AppTheme::blue(), 1, 2);
    else
        setColors(AppTheme::surface(), 1, AppTheme::border(), 1, 1);
}

void FileDropCard::dragEnterEvent(QDragEnterEvent* event)
{
    if (!carriesLocalFile(event->mimeData())) {
        event->ignore();
        return;
    }
    // Qt delivers the drop to this widget only if the enter event was accepted, so this decides
    // whether dropEvent can follow.
    event->acceptProposedAction();
    setTargeted(true);
}

void FileDropCard::dragLeaveEvent(QDragLeaveEvent* event)
{
    setTargeted(false);
    Card::dragLeaveEvent(event);
}

void FileDropCard::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the highlight has to be cleared here, and before
    // the early return below.
    setTargeted(false);
    if (!carriesLocalFile(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    loadDroppedFiles(event->mimeData()->urls());
}

void FileDropCard::loadDroppedFiles(const QList<QUrl>& urls)
{
    const QPointer<AppModel> model(&m_model);
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // The queued call runs from the event loop of the model's thread, after this function has
        // returned. Qt discards it if the model, its context object, is destroyed first, and the
        // QPointer checks the same again inside. The path is captured by value because `urls` may
        // be gone by then. Three local files give three calls, in the order of the drop.
        QMetaObject::invokeMethod(
            &m_model, [model, path] {
                if (model)
                    model->addRepairFiles({path});
            },
            Qt::QueuedConnection);
    }
}

} // namespace sorvane
