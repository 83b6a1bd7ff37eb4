#pragma once

#include <QLabel>
#include <optional>
#include <utility>

namespace sorvane {

// A one-line plain-text label that cuts its text with an ellipsis (at the end or
// in the middle) instead of growing; text() keeps the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(const QString& text = {}, Qt::TextElideMode mode = Qt::ElideRight, QWidget* parent = nullptr);

    QString fullText() const { return m_text; }
    // A new text forgets the stretch kept for the old one.
    void setFullText(const QString& text);
    // The stretch of the text [from, to) that stays in view when the text is cut:
    // what tells it from names like it (none: cut as the mode says).
    void setKeptPart(std::optional<std::pair<int, int>> part);
    // What is drawn at the current width.
    QString shownText() const;

    // For each of `names`, the stretch that tells it from the one most like it:
    // from where they first differ to where their ends part, widened to whole
    // runs of letters and digits. The whole name where no other is like it.
    static QList<std::pair<int, int>> tellingParts(const QStringList& names);
    // `text` cut to `width` with an ellipsis on either side of `kept` as needed,
    // `kept` itself whole where it fits; the end of the text is kept before its start.
    static QString elideKeeping(const QString& text, std::pair<int, int> kept, const QFontMetrics& metrics, int width);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    Qt::TextElideMode m_mode;
    std::optional<std::pair<int, int>> m_kept;
};

} // namespace sorvane
