#pragma once

#include "repair/FileRepairJob.h"
#include "repair/RepairFinding.h"
#include "repairworkspace/RepairViewParts.h"

#include <QImage>

#include <functional>

class QToolButton;

namespace sorvane {

class AppModel;

// The picture of a diagnosed image, or the first page of a diagnosed PDF, read
// from the source file; null for every other file and for what cannot be read.
namespace FileVisualPreview {
QImage image(const FileRepairJob& job);
// The tile of the preview card: the picture fitted in, or the kind's placeholder.
QWidget* make(const FileRepairJob& job, const QString& language, QWidget* parent);
inline const QSize pdfThumbnailSize {340, 240};
} // namespace FileVisualPreview

// What the diagnosis learned about the content: the picture tile beside the
// preview items.
class RepairPreviewPanel : public RepairViewParts::Card {
    Q_OBJECT
public:
    RepairPreviewPanel(const FileRepairJob& job, const QString& language, QWidget* parent = nullptr);
    bool showsTile() const { return m_tile != nullptr; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutGrid();
    QWidget* m_tile = nullptr;
    QWidget* m_grid = nullptr;
    QList<QWidget*> m_items;
    int m_columns = 0;
};

// A card whose body folds away under its disclosure button.
class RepairDisclosurePanel : public RepairViewParts::Card {
    Q_OBJECT
public:
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QToolButton* disclosure() const { return m_disclosure; }

signals:
    void expandedChanged(bool expanded);

protected:
    // An empty `symbol` shows a chevron that follows the state; `spacing` lies
    // between the button and the body.
    RepairDisclosurePanel(const QString& symbol, const QString& title, bool expanded, int spacing, QWidget* parent);
    QWidget* body() const { return m_body; }

private:
    QToolButton* m_disclosure;
    QWidget* m_body;
    bool m_expanded;
};

// The diagnosis evidence: collapsed to its title until opened.
class RepairFindingsPanel : public RepairDisclosurePanel {
    Q_OBJECT
public:
    RepairFindingsPanel(AppModel& model, const FileRepairDiagnostic& diagnostic,
                        const std::optional<FileRepairOutcome>& outcome, bool expanded, QWidget* parent = nullptr);
};

// One finding: the level's symbol, the title with the level pill, the detail.
QWidget* makeRepairFindingRow(const RepairFinding& finding, const QString& language, QWidget* parent);

// The five most recent exports with a reveal button each, and the clear button.
class RepairHistoryPanel : public RepairDisclosurePanel {
    Q_OBJECT
public:
    RepairHistoryPanel(AppModel& model, bool expanded, QWidget* parent = nullptr);
    static constexpr int shownRecords = 5;
};

} // namespace sorvane
