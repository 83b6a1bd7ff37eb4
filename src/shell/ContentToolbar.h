#pragma once

#include "core/SidebarItem.h"

#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QToolButton;

namespace sorvane {

namespace shell { class ActivitySpinner; }

// The window's toolbar: the interface-language picker and one button that
// depends on the screen shown (choose a file to repair, refresh the drives, or
// rescan).
class ContentToolbar : public QWidget {
    Q_OBJECT
public:
    struct State {
        std::optional<SidebarItem> selection;
        QString language;
        bool isScanning = false;
        bool isScanningLeftovers = false;
        bool isDiagnosingRepair = false;
        bool repairInProgress = false;
    };

    enum class Action { none, chooseFile, refreshMedia, rescan };
    struct ContextButton {
        Action action = Action::none;
        QString title;
        QString symbol;
        bool showsProgress = false;   // a small spinner in place of the label
        bool enabled = true;
        bool operator==(const ContextButton&) const = default;
    };

    // Which button the state asks for; the first rule that matches applies.
    static ContextButton contextButton(const State& state);

    explicit ContentToolbar(State state, QWidget* parent = nullptr);
    void setState(State state);
    const State& state() const { return m_state; }
    const ContextButton& currentButton() const { return m_button; }
    QComboBox* languagePicker() const { return m_picker; }
    QToolButton* contextToolButton() const { return m_context; }

signals:
    void languageChosen(const QString& language);
    void chooseFileRequested();
    void refreshMediaRequested();
    void rescanRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;
    // A button whose request nobody serves yet is not offered.
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    bool isServed(Action action) const;
    void applyButton();

    State m_state;
    ContextButton m_button;
    QLabel* m_pickerLabel;
    QComboBox* m_picker;
    QToolButton* m_context = nullptr;
    shell::ActivitySpinner* m_spinner = nullptr;
};

} // namespace sorvane
