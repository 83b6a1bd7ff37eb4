#pragma once

#include <QTextEdit>

namespace sorvane::shell {

// Read-only, selectable plain text that wraps anywhere (a long path without
// spaces included) and always takes the full height of its text.
class SelectableText : public QTextEdit {
    Q_OBJECT
public:
    explicit SelectableText(const QString& text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    // Alignment of every line of the text.
    void setTextAlignment(Qt::Alignment alignment);
    QString text() const { return toPlainText(); }
    // The height the text needs at the given width.
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitHeight();

    int m_fittedHeight = -1;
};

} // namespace sorvane::shell
