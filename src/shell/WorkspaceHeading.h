#pragma once

#include "shell/ThemedWidget.h"

class QLabel;

namespace sorvane {

// The large title of a workspace page with its explanatory line, which wraps
// instead of being cut off.
class WorkspaceHeading : public shell::ThemedWidget {
    Q_OBJECT
public:
    WorkspaceHeading(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    QString title() const;
    QString subtitle() const;

protected:
    void refreshColors() override;

private:
    QLabel* m_title;
    QLabel* m_subtitle;
};

} // namespace sorvane
