/*
 * Sums up a planned removal in a panel that is built once, in the constructor, from copies of its
 * inputs. The figure methods work from two lists: the selected candidates give the size, the
 * startup count and the quit and approval answers, while the locked count runs over all of the
 * app's candidates. The constructor turns these figures into tiles and notes, so the verdict
 * function has to be in place before the first count. Nothing here refreshes the labels later; a
 * changed selection needs a new panel.
 */
#include "uninstall/UninstallImpactPreview.h"

#include "core/AppLanguage.h"
#include "core/AppTheme.h"
#include "core/ByteCountFormatter.h"
#include "core/ByteTotals.h"
#include "core/SystemColors.h"
#include "removal/SafetyPolicy.h"
#include "shell/ShellStyle.h"
#include "uninstall/UninstallStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace sorvane {

using namespace uninstall;
using shell::TextStyle;
using shell::textFont;

ImpactPreviewTile::ImpactPreviewTile(const QString& systemImage, const QString& value, const QString& label, QWidget* parent)
    : QWidget(parent), m_systemImage(systemImage), m_value(value), m_label(label)
{
    setObjectName(QStringLiteral("impactTile"));
    // Value and label are joined so that they are announced as one phrase, such as "3, Move to
    // Trash".
    setAccessibleName(value + QStringLiteral(", ") + label);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(7);
    h->addWidget(symbolLabel(systemImage, 16, resolved(AppTheme::blue(), this)), 0, Qt::AlignVCenter);
    auto* v = new QVBoxLayout;
    v->setSpacing(1);
    QLabel* valueLabel = textLabel(value, textFont(TextStyle::caption, QFont::DemiBold));
    setColor(valueLabel, shell::primaryTextColor(this));
    v->addWidget(valueLabel);
    QLabel* labelLabel = wrappingLabel(label, textFont(TextStyle::caption2));
    setColor(labelLabel, shell::secondaryTextColor(this));
    v->addWidget(labelLabel);
    // The stretch gives the text column all the width left beside the symbol, which the wrapping
    // label needs to keep its lines few.
    h->addLayout(v, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

UninstallImpactPreview::UninstallImpactPreview(const AppInfo& app, const QList<CleanupCandidate>& selectedCandidates,
                                               bool appIsRunning, const QString& language, Verdict allowed, QWidget* parent)
    : QWidget(parent), m_app(app), m_selected(selectedCandidates), m_appIsRunning(appIsRunning), m_language(language),
      m_allowed(std::move(allowed))
{
    // An empty std::function throws when called, so the default goes in before lockedCount runs.
    // The lambda holds its own copy of the app and does not depend on the lifetime of this panel.
    if (!m_allowed)
        m_allowed = [owner = m_app](const CleanupCandidate& c) { return SafetyPolicy::canMoveCandidateToTrash(c, owner); };
    setObjectName(QStringLiteral("UninstallImpactPreview"));
    auto t = [&](const char* english, const char* chinese) {
        return pickText(language, QString::fromUtf8(english), QString::fromUtf8(chinese));
    };
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(11, 11, 11, 11);
    v->setSpacing(8);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(symbolLabel(QStringLiteral("eye.fill"), 13, shell::primaryTextColor(this)));
    QLabel* title = textLabel(t("Uninstall impact preview", "卸载影响预览"), textFont(TextStyle::subheadline, QFont::DemiBold));
    setColor(title, shell::primaryTextColor(this));
    heading->addWidget(title);
    heading->addStretch(1);
    v->addLayout(heading);

    // Tile 1: the application itself.
    const bool mustQuit = m_appIsRunning && selectedIncludesApp();
    QString appValue;
    // One selected item that may need approval is enough to turn the wording from a quit request
    // into quitting first.
    if (mustQuit)
        appValue = showsAdministratorNote() ? t("Quit first", "需先退出") : t("Will request quit", "将请求退出");
    else
        appValue = selectedIncludesApp() ? QStringLiteral("1 App") : QStringLiteral("—");
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    tiles->addWidget(new ImpactPreviewTile(mustQuit ? QStringLiteral("xmark.circle") : QStringLiteral("app"), appValue,
                                           app.name + t(" main app", " 主应用")));
    // The bundle is counted too: the app with two other items shows "1 App" in the first tile and
    // 3 here.
    tiles->addWidget(new ImpactPreviewTile(QStringLiteral("doc.on.doc"), QString::number(m_selected.size()),
                                           t("Move to Trash", "移到回收站")));
    tiles->addWidget(new ImpactPreviewTile(QStringLiteral("bolt.horizontal.circle"), QString::number(startupCount()),
                                           t("Startup items to disable", "将停用的启动项")));
    tiles->addWidget(new ImpactPreviewTile(QStringLiteral("internaldrive"), ByteCountFormatter::sorvaneString(selectedBytes()),
                                           t("Size to move to Trash", "待移入回收站大小")));
    // Counted once, since each count puts every candidate to the verdict. The tile, the condition
    // further down and the sentence then agree on one number.
    const int locked = lockedCount();
    tiles->addWidget(new ImpactPreviewTile(QStringLiteral("lock.fill"), QString::number(locked),
                                           t("Protected; unchanged", "受保护，不作更改")));
    // The tiles were made without a parent and become children of the panel at this point, which
    // tiles() depends on.
    v->addLayout(tiles);

    // Whether the app is running plays no part, so this note can appear without the "Quit first"
    // tile, but that tile never appears without the note.
    if (showsAdministratorNote()) {
        auto* note = new QWidget;
        note->setObjectName(QStringLiteral("administratorNote"));
        auto* h = new QHBoxLayout(note);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        h->addWidget(symbolLabel(QStringLiteral("lock.shield"), 14, resolved(AppTheme::blue(), this)), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        const QString first = t("Administrator approval may be needed", "可能需要管理员授权");
        const QString second = t("If approval is needed, the system checks permission first. You then confirm removal. Verification alone does not move any files.",
                                 "如需授权，系统会先验证权限，之后由你确认移除。验证本身不会移动文件。");
        QLabel* a = wrappingLabel(first, textFont(TextStyle::caption, QFont::DemiBold));
        setColor(a, shell::primaryTextColor(this));
        QLabel* b = wrappingLabel(second, textFont(TextStyle::caption));
        setColor(b, shell::secondaryTextColor(this));
        texts->addWidget(a);
        texts->addWidget(b);
        h->addLayout(texts, 1);
        note->setAccessibleName(first + QStringLiteral(" ") + second);
        v->addWidget(note);
    }

    QLabel* trash = wrappingLabel(t("Moving to Trash does not immediately free disk space. After removal, paths are rechecked; new or unselected leftovers are never removed automatically.",
                                    "移到回收站不代表立即释放磁盘空间。执行后会复查；新发现或未选择的残留不会自动删除。"),
                                  textFont(TextStyle::caption2));
    trash->setObjectName(QStringLiteral("trashNote"));
    setColor(trash, shell::secondaryTextColor(this));
    v->addWidget(trash);

    // With nothing locked the tile still shows 0, but this sentence is left out.
    if (locked > 0) {
        const QColor orange = SystemColors::orange().resolved(palette());
        auto* h = new QHBoxLayout;
        h->setSpacing(6);
        h->addWidget(symbolLabel(QStringLiteral("lock.fill"), 12, orange), 0, Qt::AlignTop);
        QLabel* sentence = wrappingLabel(lockedSentence(locked), textFont(TextStyle::caption, QFont::DemiBold));
        sentence->setObjectName(QStringLiteral("lockedSentence"));
        setColor(sentence, orange);
        h->addWidget(sentence, 1);
        v->addLayout(h);
    }
}

qint64 UninstallImpactPreview::selectedBytes() const
{
    return ByteTotals::sizeOf(m_selected);
}

// A launch agent that is not selected adds nothing, because only the selection is searched.
int UninstallImpactPreview::startupCount() const
{
    return int(std::count_if(m_selected.begin(), m_selected.end(), [](const CleanupCandidate& c) {
        return c.kind == CleanupCandidate::Kind::launchAgent;
    }));
}

// The selection is ignored: five candidates of which the verdict refuses two give 2, even when
// none is selected.
int UninstallImpactPreview::lockedCount() const
{
    return int(std::count_if(m_app.cleanupCandidates.begin(), m_app.cleanupCandidates.end(),
                             [this](const CleanupCandidate& c) { return !m_allowed(c); }));
}

bool UninstallImpactPreview::selectedIncludesApp() const
{
    return std::any_of(m_selected.begin(), m_selected.end(),
                       [](const CleanupCandidate& c) { return c.kind == CleanupCandidate::Kind::appBundle; });
}

// A single matching item is enough, and an empty selection gives false.
bool UninstallImpactPreview::showsAdministratorNote() const
{
    return std::any_of(m_selected.begin(), m_selected.end(),
                       [](const CleanupCandidate& c) { return SafetyPolicy::mayRequestAdminForRemoval(c); });
}

QString UninstallImpactPreview::lockedSentence() const { return lockedSentence(lockedCount()); }

// Takes the count so that the constructor can reuse the one it has; the public overload counts
// afresh.
QString UninstallImpactPreview::lockedSentence(int count) const
{
    return pickCounted(m_language, count, QStringLiteral("%n system background item will not be stopped or removed and may keep running."),
                       QStringLiteral("%n system background items will not be stopped or removed and may keep running."),
                       QStringLiteral("%n 个系统后台项不会停止或移除，卸载后仍可能运行。"));
}

// Searches the widget tree by type, so no separate list of tiles has to be kept in step with the
// layout.
QList<ImpactPreviewTile*> UninstallImpactPreview::tiles() const { return findChildren<ImpactPreviewTile*>(); }

// Paints only the backdrop, and the child widgets draw themselves on top. The colour is resolved
// at each paint, against the palette of that moment.
void UninstallImpactPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(path, AppTheme::chip().withOpacity(0.6).resolved(palette()));
}

} // namespace sorvane
