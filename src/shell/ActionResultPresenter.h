#pragma once

#include <QObject>
#include <QPointer>

#include "shell/ActionResultSheet.h"

class QWidget;

namespace sorvane {


class AppModel;

// Shows the result sheet over the main window while the model's showActionAlert
// is set, with the outcome and follow-ups the model holds; closing the sheet
// clears the flag. Attached once for the whole window, so an outcome published
// from any screen (the settings' diagnostics export included) comes up at once.
class ActionResultPresenter : public QObject {
    Q_OBJECT
public:
    ActionResultPresenter(AppModel& model, QWidget* host);

    ActionResultSheet* sheet() const { return m_sheet; }
    // Brings the sheet up or down to match the flag; nothing while the host is
    // hidden, and not over another sheet: the outcome of a review sheet's run
    // comes up once that sheet has closed.
    void sync();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void present();
    void refreshValues();

    AppModel& m_model;
    QWidget* m_host;
    QPointer<ActionResultSheet> m_sheet;
    // The other sheet the result waits for.
    QPointer<QWidget> m_waitingFor;
};

} // namespace sorvane
