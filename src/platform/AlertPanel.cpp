#include "platform/AlertPanel.h"

#include "platform/DialogFocus.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <QThread>

namespace sorvane::platform::AlertPanel {

namespace {
QMutex overrideMutex;
Presenter currentOverride;

int present(const Alert& alert)
{
    QList<QAbstractButton*> buttons;
    const std::unique_ptr<QMessageBox> box = makeMessageBox(alert, buttons);
    // The focus goes back to the control that had it when the note opened: Qt
    // would give its window whatever control its focus chain found meanwhile.
    DialogFocus::exec(*box);
    const int index = int(buttons.indexOf(box->clickedButton()));
    return index < 0 ? noResponse : firstButtonReturn + index;
}
} // namespace

Button okButton()
{
    // The text Qt's platform theme gives its standard OK button.
    return {QCoreApplication::translate("QPlatformTheme", "OK"), returnKey};
}

void showTextsPlain(QMessageBox& box)
{
    box.setTextFormat(Qt::PlainText);
    // The box has no setter for its informative label's format.
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
}

std::unique_ptr<QMessageBox> makeMessageBox(const Alert& alert, QList<QAbstractButton*>& buttons)
{
    auto box = std::make_unique<QMessageBox>();
    switch (alert.style) {
    case Style::informational: box->setIcon(QMessageBox::Information); break;
    case Style::warning: box->setIcon(QMessageBox::Warning); break;
    case Style::critical: box->setIcon(QMessageBox::Critical); break;
    }
    box->setText(alert.messageText);
    box->setInformativeText(alert.informativeText);
    showTextsPlain(*box);
    buttons.clear();
    QPushButton* defaultButton = nullptr;
    for (const Button& entry : alert.buttons) {
        const bool escape = entry.keyEquivalent == escapeKey;
        // The accept role would make the button box pick a default on show.
        QPushButton* button = box->addButton(entry.title, escape ? QMessageBox::RejectRole : QMessageBox::ActionRole);
        // Only an explicit key equivalent may answer a key press.
        button->setAutoDefault(false);
        button->setDefault(false);
        if (escape)
            box->setEscapeButton(button);
        if (entry.keyEquivalent == returnKey)
            defaultButton = button;
        buttons.append(button);
    }
    if (defaultButton)
        box->setDefaultButton(defaultButton);
    return box;
}

int runModal(const Alert& alert)
{
    Presenter presenter;
    {
        QMutexLocker lock(&overrideMutex);
        presenter = currentOverride;
    }
    if (presenter)
        return presenter(alert);
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return noResponse;
    if (QThread::currentThread() == app->thread())
        return present(alert);
    int response = noResponse;
    QMetaObject::invokeMethod(app, [&] { response = present(alert); }, Qt::BlockingQueuedConnection);
    return response;
}

ScopedOverride::ScopedOverride(Presenter presenter)
{
    QMutexLocker lock(&overrideMutex);
    m_previous = std::move(currentOverride);
    currentOverride = std::move(presenter);
}

ScopedOverride::~ScopedOverride()
{
    QMutexLocker lock(&overrideMutex);
    currentOverride = std::move(m_previous);
}

} // namespace sorvane::platform::AlertPanel
