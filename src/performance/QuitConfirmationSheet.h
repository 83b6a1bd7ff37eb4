#pragma once

#include "performance/ResourceQuitRequest.h"

#include <QDialog>

class QPushButton;

namespace sorvane {

// Asks the user to save their work before the applications of a request are
// asked to quit normally. Window-modal; Escape cancels; Return presses nothing.
class QuitConfirmationSheet : public QDialog {
    Q_OBJECT
public:
    QuitConfirmationSheet(const ResourceQuitRequest& request, const QString& language, QWidget* parent);

    const ResourceQuitRequest& request() const { return m_request; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    // The user confirmed; the sheet has closed.
    void confirmed(const ResourceQuitRequest& request);

private:
    ResourceQuitRequest m_request;
    QPushButton* m_confirm;
    QPushButton* m_cancel;
};

} // namespace sorvane
