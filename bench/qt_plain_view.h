// What the Qt list benchmarks share for their plain reference: a QTableView laid
// out as the display lays out a list (rows of 10 dialog units, no grid, no row
// header, the columns' widths in dialog units), and a watch over its paints.
#pragma once

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>
#include <QObject>
#include <QPointer>
#include <QTableView>

#include <functional>
#include <initializer_list>
#include <utility>

#include "platform/display/qt/qt_metrics.h"

namespace bench {

inline void layOutPlainView(QTableView* view, const display::DialogUnits& du,
                            std::initializer_list<int> widths) {
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    view->setShowGrid(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setMinimumSectionSize(1);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(du.y(10));
    view->horizontalHeader()->setMinimumSectionSize(1);
    view->horizontalHeader()->setStretchLastSection(true);
    int i = 0;
    for (int w : widths) view->horizontalHeader()->resizeSection(i++, du.x(w));
}

// Counts the paints of a view's viewport that show what `ready` says they should.
class PaintWatch final : public QObject {
public:
    PaintWatch(QAbstractItemView* view, std::function<bool()> ready)
        : view_(view), ready_(std::move(ready)) {
        view_->viewport()->installEventFilter(this);
    }
    ~PaintWatch() override {
        if (view_) view_->viewport()->removeEventFilter(this);
    }
    int good() const noexcept { return good_; }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && ready_()) ++good_;
        return false;
    }

private:
    QPointer<QAbstractItemView> view_;
    std::function<bool()> ready_;
    int good_ = 0;
};

}  // namespace bench
