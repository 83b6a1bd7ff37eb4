#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace sorvane {

class AppModel;
class HomeWorkflowCard;

// The start page, shown when nothing is selected: the application removal
// workflow as the main card and the file repair and drive recovery tools below
// it. Each card's button sets the product module and then the screen.
class AppHomeView : public QWidget {
    Q_OBJECT
public:
    explicit AppHomeView(AppModel& model, QWidget* parent = nullptr);

    // The uninstaller, file repair and drive recovery cards, in that order.
    const QList<HomeWorkflowCard*>& cards() const { return m_cards; }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    QPointer<AppModel> m_model;
    QVBoxLayout* m_content = nullptr;
    QList<HomeWorkflowCard*> m_cards;
};

} // namespace sorvane
