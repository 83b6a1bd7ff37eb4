#pragma once

#include <QWidget>

namespace sorvane {

class AppModel;

// The overview's header: what the screen is for and the three steps of a
// removal. The steps are labels; they neither follow the workflow nor press.
class HeaderBlock : public QWidget {
    Q_OBJECT
public:
    explicit HeaderBlock(const AppModel& model, QWidget* parent = nullptr);

private:
    QWidget* workflowStep(const QString& number, const QString& title);
};

} // namespace sorvane
