/*
 * Builds the whole sheet in its constructor: a title, the names of the applications in the
 * request, a note on what the quit signal does, and two buttons. The sheet quits nothing itself.
 * Cancel goes through the normal reject path, while confirming closes the sheet and then hands the
 * stored request to whoever listens to confirmed(). The texts are chosen once from the language
 * passed in, so another language needs a new sheet.
 */
#include "performance/QuitConfirmationSheet.h"

#include "performance/MemoryWorkspaceText.h"
#include "shell/SheetFit.h"
#include "shell/MirelPrimaryButtonStyle.h"
#include "shell/ShellStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace sorvane {

namespace T = MemoryWorkspaceText;

QuitConfirmationSheet::QuitConfirmationSheet(const ResourceQuitRequest& request, const QString& language,
                                             QWidget* parent)
    : QDialog(parent), m_request(request)
{
    setWindowModality(Qt::WindowModal);
    // Adding a widget to this layout moves it under the widget that holds the layout, so the
    // parent given at creation below is only temporary.
    auto* stack = new QVBoxLayout(shell::makeSheetBody(this));
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(18);
    QLabel* title = shell::plainLabel(T::text(language, QStringLiteral("保存工作后退出所选应用"),
                                              QStringLiteral("Save your work before quitting")),
                                      this);
    title->setFont(shell::textFont(shell::TextStyle::title2, QFont::DemiBold));
    stack->addWidget(title);

    // Up to five names fit in one wrapped label, joined in request order. With six or more, each
    // name gets its own line in a scroll area 120 pixels high, so a long selection cannot push the
    // buttons off the screen.
    if (request.rows.size() <= 5) {
        QStringList names;
        for (const ResourceAppRow& row : request.rows)
            names.append(row.name);
        QLabel* list = shell::plainLabel(names.join(QStringLiteral("、")), this);
        list->setObjectName(QStringLiteral("quitNames"));
        list->setWordWrap(true);
        stack->addWidget(list);
    } else {
        auto* scroll = new QScrollArea(this);
        // Same object name as the label in the short case: a lookup by name must expect either a
        // QLabel or a QScrollArea.
        scroll->setObjectName(QStringLiteral("quitNames"));
        scroll->setFixedHeight(120);
        scroll->setWidgetResizable(true);
        auto* content = new QWidget(scroll);
        auto* lines = new QVBoxLayout(content);
        lines->setSpacing(6);
        for (const ResourceAppRow& row : request.rows) {
            QLabel* name = shell::plainLabel(row.name, content);
            name->setWordWrap(true);
            lines->addWidget(name);
        }
        // The content grows to fill the viewport, so the stretch takes the spare height and keeps
        // the names together at the top.
        lines->addStretch(1);
        scroll->setWidget(content);
        shell::makeTransparent(scroll);
        stack->addWidget(scroll);
    }

    // What a terminate signal does: its default ends an app at once, unsaved
    // work and all; an app that handles it may save first, or keep running.
    QLabel* explanation = shell::plainLabel(
        T::text(language,
                QStringLiteral("Sorvane 会向应用发送终止信号（SIGTERM），即正常的退出请求。许多应用收到后会立即关闭而不再询问，"
                               "请先保存工作；处理该信号的应用可能先自行保存，也可能继续运行。不会自动强制退出。"),
                QStringLiteral("Sorvane will send each app a terminate signal (SIGTERM), the normal request to quit. Many "
                               "apps close at once without asking, so save your work first; an app that handles the "
                               "signal may save on its own, or keep running. Nothing will be force quit automatically.")),
        this);
    explanation->setObjectName(QStringLiteral("quitExplanation"));
    explanation->setWordWrap(true);
    shell::setLabelColor(explanation, shell::secondaryTextColor(this));
    stack->addWidget(explanation);

    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(T::text(language, QStringLiteral("取消"), QStringLiteral("Cancel")), this);
    m_confirm = new QPushButton(T::text(language, QStringLiteral("已保存，正常退出"), QStringLiteral("Saved — quit normally")), this);
    MirelPrimaryButtonStyle::apply(m_confirm);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return would then
    // press one of them. Both flags are cleared so that quitting takes a deliberate click.
    for (QPushButton* button : {m_cancel, m_confirm}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_confirm);
    stack->addLayout(buttons);

    // Escape rejects through QDialog; Cancel the same.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // Copied before accept(), which runs the slots on accepted and finished. Listeners get a
        // reference to this local copy, not to the member, and are called only after the sheet has
        // closed.
        const ResourceQuitRequest confirmedRequest = m_request;
        accept();
        emit confirmed(confirmedRequest);
    });
    shell::fitSheetToContent(this, 520);
}

} // namespace sorvane
