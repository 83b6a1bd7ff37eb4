#pragma once

#include "recoveryworkspace/ReadableRecoveryCard.h"
#include "recoveryworkspace/RecoveryDeepScanCard.h"
#include "recoveryworkspace/RecoverySourceCard.h"
#include "shell/EmptyStateCard.h"
#include "shell/ThemedWidget.h"

#include <QPointer>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace sorvane {

class AppModel;
class RecoverySafetyBanner;

// The External Drive Recovery screen: the header with the two source actions,
// the safety banner, the source card, and the two lane cards side by side or one under the other (or
// an empty state while there is no source). It refreshes the sources each time
// it is shown.
class ExternalRecoveryView : public shell::ThemedWidget {
    Q_OBJECT
public:
    explicit ExternalRecoveryView(AppModel& model, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* chooseSourceButton() const { return m_choose; }
    RecoverySafetyBanner* safetyBanner() const { return m_banner; }
    RecoverySourceCard* sourceCard() const { return m_sourceCard; }
    ReadableRecoveryCard* readableCard() const { return m_readableCard; }
    RecoveryDeepScanCard* deepScanCard() const { return m_deepScanCard; }
    EmptyStateCard* emptyState() const { return m_empty; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyLanguage();
    void refreshCards();

    AppModel& m_model;
    QLabel* m_title;
    QLabel* m_subtitle;
    QPushButton* m_refresh;
    QPushButton* m_choose;
    QVBoxLayout* m_column;
    RecoverySafetyBanner* m_banner;
    QPointer<RecoverySourceCard> m_sourceCard;
    QPointer<QWidget> m_laneRow;
    QPointer<ReadableRecoveryCard> m_readableCard;
    QPointer<RecoveryDeepScanCard> m_deepScanCard;
    QPointer<EmptyStateCard> m_empty;
    QString m_shownSourceID;
};

} // namespace sorvane
