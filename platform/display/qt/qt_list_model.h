// A list control on screen. ListModel holds only what the runtime last sent (the
// rows in view, the total, the selection) and answers Qt from that; it never reads
// a queue. ListControl is the QTableView over it: it tells the runtime which rows
// it shows whenever it scrolls or resizes, so that the runtime sends those rows,
// lays the columns out from the list's format, and hands clicks, double-clicks,
// header clicks and keyboard moves back as rt::input calls. GUI thread only.
#pragma once

#include <QAbstractTableModel>
#include <QComboBox>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

#include <string>
#include <vector>

#include "platform/display/qt/qt_metrics.h"
#include "platform/runtime/display.h"

namespace display {

// One column as the format lays it out, in pixels.
struct ColumnLook {
    int width = 0;
    Qt::Alignment align = Qt::AlignLeft;
    int indent = 0;
    bool rightBorder = false;
    bool resizable = false;
    bool hasHeader = false;
    QString header;
    Qt::Alignment headerAlign = Qt::AlignLeft;
    int headerIndent = 0;
};

// The columns of a list structure; an unformatted list has none (its columns come
// from the cells of its rows).
std::vector<ColumnLook> columnLooks(const rt::ControlDef& def, const DialogUnits& du);

class ListModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit ListModel(std::vector<ColumnLook> columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // A snapshot from the runtime: rows come and go at the end, the cells in view
    // are replaced.
    void setRows(const rt::ListView& view);
    void setHeaders(const std::vector<std::string>& headers);
    // No rows, nothing selected, and an unformatted list back to no columns: the
    // list shows another queue, whose first snapshot follows.
    void clearRows();

    const ColumnLook* column(int section) const noexcept;
    bool formatted() const noexcept { return formatted_; }
    rt::LONG total() const noexcept { return total_; }
    rt::LONG selected() const noexcept { return selected_; }
    // Whether rows from..to (1-based) are all among the rows sent.
    bool holds(rt::LONG from, rt::LONG to) const noexcept;

private:
    void changed(rt::LONG first, rt::LONG count);

    std::vector<ColumnLook> columns_;
    bool formatted_;
    int columnCount_;
    rt::LONG total_ = 0;
    rt::LONG first_ = 1;
    rt::LONG selected_ = 0;
    std::vector<std::vector<QString>> rows_;  // rows first_, first_ + 1, ...
};

// Draws a cell with its column's indent and right border.
class CellDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// The column headers, each label moved in by its header indent; remembers the
// modifiers of the press behind a click.
class ListHeader final : public QHeaderView {
    Q_OBJECT

public:
    explicit ListHeader(QWidget* parent);
    Qt::KeyboardModifiers pressModifiers() const noexcept { return modifiers_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    Qt::KeyboardModifiers modifiers_;
};

class ListControl final : public QTableView {
    Q_OBJECT

public:
    ListControl(rt::WindowHandle window, int control, const rt::ControlDef& def,
                const DialogUnits& du, QWidget* parent);

    ListModel* listModel() const noexcept { return model_; }
    // A snapshot from the runtime.
    void showList(const rt::ListView& view);
    void showHeaders(const std::vector<std::string>& headers);
    // The list shows another queue (ListModel::clearRows), from its top.
    void resetRows();
    // A list without a format: each column's width in characters, which its
    // columns take in the list's font (with the cell's margins).
    void showColumnChars(const std::vector<int>& chars);
    // Rows at least partly visible.
    int rowsInView() const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void reportScroll();
    void headerClicked(int section);
    // Selects the runtime's row; the current row (where keys start) moves with it
    // only when `moved`, so that a snapshot older than the user's last key does not
    // take the current row back.
    void syncSelection(rt::LONG selected, bool moved);
    void sizeUnformattedColumns();

    rt::WindowHandle window_;
    int control_;
    ListModel* model_;
    ListHeader* header_;
    int rowHeight_;
    int charWidth_;
    std::vector<int> columnChars_;  // lists without a format
    bool syncing_ = false;
    rt::LONG reportedFirst_ = 0;
    int reportedRows_ = 0;
};

// The key code of a left click with these modifiers: 81h, plus 100h for Shift and
// 200h for Ctrl.
int mouseKeyCode(Qt::KeyboardModifiers modifiers) noexcept;

// A drop list made at run time: a combo box over a ListModel, which holds only
// the rows the runtime sent, formatted by the runtime: those in view of its
// popup (and the chosen one). It shows each row's first cell. Opening or
// scrolling the popup tells the runtime which rows it shows; choosing a row is
// rt::input::selectRow. GUI thread only.
class DropListControl final : public QComboBox {
    Q_OBJECT

public:
    DropListControl(rt::WindowHandle window, int control, QWidget* parent);

    ListModel* listModel() const noexcept { return model_; }
    void showList(const rt::ListView& view);
    void resetRows();
    void showPopup() override;
    // Closed, it shows the chosen row: the runtime is asked for the rows from it.
    void hidePopup() override;

private:
    void reportScroll();

    rt::WindowHandle window_;
    int control_;
    ListModel* model_;
    bool syncing_ = false;
    rt::LONG reportedFirst_ = 0;
    int reportedRows_ = 0;
};

}  // namespace display
