#pragma once

#include "core/AppInfo.h"

#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace sorvane {

// One figure of the impact preview: a symbol, the value and what it counts.
class ImpactPreviewTile : public QWidget {
    Q_OBJECT
public:
    ImpactPreviewTile(const QString& systemImage, const QString& value, const QString& label, QWidget* parent = nullptr);
    QString systemImage() const { return m_systemImage; }
    QString value() const { return m_value; }
    QString label() const { return m_label; }

private:
    QString m_systemImage, m_value, m_label;
};

// What removing the chosen candidates will change: the application itself, the
// items moved, startup items stopped, bytes moved and items left locked, with
// the notes on approval, on the Trash and on locked items. Display only.
class UninstallImpactPreview : public QWidget {
    Q_OBJECT
public:
    // `allowed` judges whether a candidate may move; the safety policy unless
    // the owner already holds its verdicts.
    using Verdict = std::function<bool(const CleanupCandidate&)>;
    UninstallImpactPreview(const AppInfo& app, const QList<CleanupCandidate>& selectedCandidates, bool appIsRunning,
                           const QString& language, Verdict allowed = {}, QWidget* parent = nullptr);

    // The figures, worked out afresh from the inputs.
    qint64 selectedBytes() const;
    int startupCount() const;
    int lockedCount() const;
    bool selectedIncludesApp() const;
    bool showsAdministratorNote() const;
    QString lockedSentence() const;
    QList<ImpactPreviewTile*> tiles() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString lockedSentence(int count) const;

    AppInfo m_app;
    QList<CleanupCandidate> m_selected;
    bool m_appIsRunning;
    QString m_language;
    Verdict m_allowed;
};

} // namespace sorvane
