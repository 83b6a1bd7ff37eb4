#pragma once

#include <QWidget>

class QLabel;

namespace sorvane {

// The brand line: the shield logo (or a fallback symbol) and a bold title that
// wraps instead of being cut off.
class MirelBrand : public QWidget {
    Q_OBJECT
public:
    explicit MirelBrand(const QString& title, QWidget* parent = nullptr);
    QString title() const;
    bool showsArtworkLogo() const { return m_artwork; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshLogo();

    QLabel* m_logo;
    QLabel* m_title;
    bool m_artwork = false;
};

} // namespace sorvane
