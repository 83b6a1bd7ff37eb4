#pragma once

#include <QListView>
#include <functional>

namespace sorvane {

// A lane's list: rows drawn by a delegate, as high as its rows up to 330, no
// selection of its own. A click anywhere on a row (its check box included)
// reports that row once.
class RecoveryCandidateList : public QListView {
    Q_OBJECT
public:
    RecoveryCandidateList(int rowHeight, QWidget* parent = nullptr);
    static constexpr int maximumHeight = 330;

    // Follows the number of rows.
    void fitHeight();
    // Shows the rows to assistive technology as check boxes ticked where
    // `isChecked` says, whose toggle acts as a click; after setModel.
    void exposeCheckedRows(std::function<bool(int row)> isChecked);

signals:
    void rowClicked(int row);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_rowHeight;
};

} // namespace sorvane
