#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>

namespace sorvane {

class AppModel;

// What the two cleanup review sheets share: a fixed 790 x 610 window-modal
// dialog on the canvas colour that redraws from the model, in which Return
// presses nothing and that cannot be closed (Escape, close control) while a
// removal run executes.
class CleanupSheetFrame : public QDialog {
    Q_OBJECT
public:
    CleanupSheetFrame(AppModel* model, QWidget* parent);

    // True from the confirmation until the model's run has returned, and while
    // any run of the model executes.
    bool runInProgress() const;
    void cancel();

public slots:
    void reject() override;

protected:
    // Hands `run` the model; the sheet stays locked until its future finishes,
    // then closes.
    template <typename Run>
    void confirmRun(Run run);
    virtual void refresh() = 0;
    void scheduleRefresh() { m_refreshTimer.start(); }

    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

    QPointer<AppModel> m_model;
    bool m_confirmed = false;

private:
    QTimer m_refreshTimer;
};

template <typename Run>
void CleanupSheetFrame::confirmRun(Run run)
{
    m_confirmed = true;
    refresh();
    QPointer<CleanupSheetFrame> self(this);
    run(*m_model).then(this, [self] {
        // Closes whatever the outcome; the screen shows the result.
        if (!self)
            return;
        self->m_confirmed = false;
        self->done(QDialog::Accepted);
    });
}

} // namespace sorvane
