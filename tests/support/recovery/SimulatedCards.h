#pragma once

#include <QList>
#include <QString>

namespace sorvane::test {

// Folders that the platform layer reports as mounted cards on a raw device
// (volume resources and disk facts substituted for the object's lifetime).
// Every other location is an internal disk without a device.
class SimulatedCards {
public:
    struct Card {
        QString folder;
        QString device;   // "loop41"
        QString fileSystem = QStringLiteral("vfat");   // empty: the system names none
        QString label = QStringLiteral("CARD");
    };

    SimulatedCards();
    ~SimulatedCards();
    SimulatedCards(const SimulatedCards&) = delete;
    SimulatedCards& operator=(const SimulatedCards&) = delete;

    void insert(Card card) { m_cards << std::move(card); }
    void eject(const QString& folder);
    Card* card(const QString& folder);

private:
    const Card* cardAt(const QString& path) const;
    QList<Card> m_cards;
};

} // namespace sorvane::test
