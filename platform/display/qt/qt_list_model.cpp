// The list control: its model of the rows the runtime sent, the cell painting, and
// the view that reports scrolling and clicks. See qt_list_model.h.
#include "platform/display/qt/qt_list_model.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>

#include <algorithm>

#include "platform/display/qt/qt_text.h"

namespace display {

namespace {

// Gives only the horizontal part; data() and headerData() add Qt::AlignVCenter. The return after
// the switch covers a value that is none of the enumerators.
Qt::Alignment alignmentOf(rt::Align a) noexcept {
    switch (a) {
        case rt::Align::Left:
            return Qt::AlignLeft;
        case rt::Align::Center:
            return Qt::AlignHCenter;
        // Decimal cells carry no fraction of their own (pictures place the point),
        // so right alignment lines their points up.
        case rt::Align::Right:
        case rt::Align::Decimal:
            return Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

}  // namespace

// The modifiers add up because each is added as a difference of two key codes: Shift and Ctrl
// together give 81h + 100h + 200h = 381h. Other modifiers, such as Alt, leave the code as it is.
int mouseKeyCode(Qt::KeyboardModifiers modifiers) noexcept {
    int code = rt::kKeyMouseLeft;
    if (modifiers & Qt::ShiftModifier) code += rt::kKeyShiftMouseLeft - rt::kKeyMouseLeft;
    if (modifiers & Qt::ControlModifier) code += rt::kKeyCtrlMouseLeft - rt::kKeyMouseLeft;
    return code;
}

// The result keeps the order of the format's columns, so an index into it is also the Qt section
// number. Dialog units become pixels here, once. An empty result is what makes ListModel treat the
// list as unformatted.
std::vector<ColumnLook> columnLooks(const rt::ControlDef& def, const DialogUnits& du) {
    std::vector<ColumnLook> out;
    if (!def.format) return out;
    for (const rt::ListColumn& c : def.format->columns()) {
        ColumnLook k;
        k.width = du.x(c.width);
        k.align = alignmentOf(c.align);
        k.indent = du.x(c.indent);
        k.rightBorder = c.rightBorder;
        k.resizable = c.resizable;
        k.hasHeader = c.hasHeader;
        k.header = displayText(c.header);
        k.headerAlign = alignmentOf(c.headerAlign);
        k.headerIndent = du.x(c.headerIndent);
        out.push_back(std::move(k));
    }
    return out;
}

// ---- ListModel ---------------------------------------------------------------------

ListModel::ListModel(std::vector<ColumnLook> columns, QObject* parent)
    : QAbstractTableModel(parent),
      columns_(std::move(columns)),
      formatted_(!columns_.empty()),
      columnCount_(static_cast<int>(columns_.size())) {}

// Counts all rows of the list, not just those held in rows_, so that the scroll bar spans the
// whole list. A valid parent gives 0 because the cells of a table have no children.
int ListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : total_;
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnCount_;
}

// Null for a section out of range, and for every section of an unformatted list, so callers must
// test the result. The pointer leads into columns_, whose size stays as constructed; setHeaders
// replaces header texts in place.
const ColumnLook* ListModel::column(int section) const noexcept {
    if (section < 0 || static_cast<std::size_t>(section) >= columns_.size()) return nullptr;
    return &columns_[static_cast<std::size_t>(section)];
}

// A row the runtime has not sent yields an empty value and is painted blank until a snapshot
// brings it. Asking for it here has no effect on what is sent; that is reportScroll's part.
QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) {
        // Qt counts rows from 0, the runtime from 1. With first_ 11 and five rows held, Qt row 12
        // is n = 13 and reads rows_[2], while Qt row 15 is n = 16, past the last held row, and
        // comes back empty.
        const rt::LONG n = index.row() + 1;
        if (n < first_ || n >= first_ + static_cast<rt::LONG>(rows_.size())) return {};
        const std::vector<QString>& cells = rows_[static_cast<std::size_t>(n - first_)];
        const auto c = static_cast<std::size_t>(index.column());
        // Rows may differ in their number of cells; a short one leaves its remaining columns
        // blank.
        return c < cells.size() ? QVariant(cells[c]) : QVariant();
    }
    if (role == Qt::TextAlignmentRole) {
        const ColumnLook* look = column(index.column());
        return QVariant::fromValue((look ? look->align : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    return {};
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    const ColumnLook* look = orientation == Qt::Horizontal ? column(section) : nullptr;
    if (!look) return {};
    if (role == Qt::DisplayRole) return look->header;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(look->headerAlign | Qt::AlignVCenter);
    return {};
}

// With first_ 11 and five rows held, holds(11, 15) is true and holds(12, 16) is false. The caller
// sees to it that from is not above to.
bool ListModel::holds(rt::LONG from, rt::LONG to) const noexcept {
    return from >= first_ && to < first_ + static_cast<rt::LONG>(rows_.size());
}

// Takes 1-based rows and clips them to the present total, as dataChanged must name only indexes
// the model has. With a total of 12, changed(10, 5) announces rows 10 to 12, which are Qt rows 9
// to 11. A count of 0 makes the range empty and announces nothing.
void ListModel::changed(rt::LONG first, rt::LONG count) {
    const rt::LONG from = std::max<rt::LONG>(first, 1);
    const rt::LONG to = std::min<rt::LONG>(first + count - 1, total_);
    if (from > to || columnCount_ == 0) return;
    emit dataChanged(index(from - 1, 0), index(to - 1, columnCount_ - 1), {Qt::DisplayRole});
}

// The order matters: columns, then the row total, then the cells. The signals sent last build
// their indexes from the new column count and total, so both must already stand.
void ListModel::setRows(const rt::ListView& view) {
    if (!formatted_) {
        // Here an unformatted list only gains columns: a snapshot with narrower rows leaves the
        // extra columns blank, and clearRows takes them back.
        int widest = 0;
        for (const auto& row : view.rows) widest = std::max(widest, static_cast<int>(row.size()));
        if (widest > columnCount_) {
            // The new count has to be set between the begin and end calls, since views ask for it
            // when the end call signals them. Going from 2 columns to 4 announces columns 2 to 3.
            beginInsertColumns(QModelIndex(), columnCount_, widest - 1);
            columnCount_ = widest;
            endInsertColumns();
        }
    }
    // A negative total counts as an empty list. Growing from 5 rows to 8 inserts Qt rows 5 to 7,
    // and shrinking from 8 to 5 removes the same ones, so earlier rows keep their indexes and a
    // view its place.
    const rt::LONG total = std::max<rt::LONG>(view.total, 0);
    if (total > total_) {
        beginInsertRows(QModelIndex(), total_, total - 1);
        total_ = total;
        endInsertRows();
    } else if (total < total_) {
        beginRemoveRows(QModelIndex(), total, total_ - 1);
        total_ = total;
        endRemoveRows();
    }
    const rt::LONG oldFirst = first_;
    const auto oldCount = static_cast<rt::LONG>(rows_.size());
    // Once the window has moved or changed its length, rows_[r] may stand for another row than
    // before, so comparing old and new cells by r would mean nothing. Every row sent then counts
    // as changed.
    const bool moved =
        oldFirst != view.first || oldCount != static_cast<rt::LONG>(view.rows.size());
    first_ = view.first;
    selected_ = view.selected;
    // Resizing keeps the old cells, which the loop needs for its comparison.
    rows_.resize(view.rows.size());
    // Only rows whose cells changed are drawn again: a snapshot that moves just the
    // selection repaints just the selection.
    rt::LONG from = 0, to = -1;  // changed rows, as offsets from first_
    for (std::size_t r = 0; r < view.rows.size(); ++r) {
        const std::vector<std::string>& cells = view.rows[r];
        std::vector<QString> shown(cells.size());
        for (std::size_t c = 0; c < cells.size(); ++c) shown[c] = displayText(cells[c]);
        if (!moved && shown == rows_[r]) continue;
        rows_[r] = std::move(shown);
        // The condition holds just for the first changed row, while the range is still empty. If
        // offsets 1 and 4 changed, the range becomes 1 to 4, and one signal covers the rows
        // between them too.
        if (to < from) from = static_cast<rt::LONG>(r);
        to = static_cast<rt::LONG>(r);
    }
    // Rows that dropped out of the window now read as empty, so their old place must be drawn
    // again as well. The clipping in changed() takes care of old rows beyond the new total.
    if (moved) changed(oldFirst, oldCount);
    if (to >= from) changed(first_ + from, to - from + 1);
}

// Texts beyond the last column are ignored, and columns beyond the last text keep theirs. An
// unformatted list has no ColumnLook, so nothing happens there.
void ListModel::setHeaders(const std::vector<std::string>& headers) {
    const std::size_t n = std::min(headers.size(), columns_.size());
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        QString h = displayText(headers[i]);
        if (h == columns_[i].header) continue;
        columns_[i].header = std::move(h);
        any = true;
    }
    if (any) emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(n) - 1);
}

// A model reset, not a removal of rows, because the column count may fall as well. It also makes
// attached views drop their current index and selection, which is why the controls set syncing_
// around this call.
void ListModel::clearRows() {
    beginResetModel();
    total_ = 0;
    first_ = 1;
    selected_ = 0;
    rows_.clear();
    if (!formatted_) columnCount_ = 0;
    endResetModel();
}

// ---- CellDelegate ------------------------------------------------------------------

void CellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    // The copy is needed because the option comes in const; initStyleOption fills in the cell's
    // text, font and alignment from the model.
    QStyleOptionViewItem o(option);
    initStyleOption(&o, index);
    const auto* model = qobject_cast<const ListModel*>(index.model());
    // Without a ColumnLook, as in an unformatted list, the cell is drawn with neither indent nor
    // border.
    const ColumnLook* look = model ? model->column(index.column()) : nullptr;
    const QWidget* widget = o.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();

    const QString text = o.text;
    // With the text taken out, the style paints just the ground of the cell. Left in, the text
    // would be drawn twice, once without the indent.
    o.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &o, painter, widget);  // background, selection

    if (!text.isEmpty()) {
        // sizeUnformattedColumns adds this same margin twice to a column's width; the two must
        // change together or texts that should just fit are cut.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        QRect r = o.rect.adjusted(margin, 0, -margin, 0);
        // The indent moves the edge the text leans on: the right edge for right-aligned text, the
        // left edge for left-aligned. Centred text ignores it.
        if (look) {
            if (look->align & Qt::AlignRight) {
                r.setRight(r.right() - look->indent);
            } else if (!(look->align & Qt::AlignHCenter)) {
                r.setLeft(r.left() + look->indent);
            }
        }
        const QPalette::ColorGroup group = !(o.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (o.state & QStyle::State_Active) ? QPalette::Normal
                                                                              : QPalette::Inactive;
        painter->save();
        painter->setFont(o.font);
        painter->setPen(o.palette.color(group, (o.state & QStyle::State_Selected)
                                                   ? QPalette::HighlightedText
                                                   : QPalette::Text));
        painter->drawText(r, static_cast<int>(o.displayAlignment) | Qt::TextSingleLine, text);
        painter->restore();
    }
    // Outside the test for text, so that empty cells and rows not yet sent carry the border too
    // and the line runs unbroken down the column.
    if (look && look->rightBorder) {
        painter->save();
        painter->setPen(o.palette.color(QPalette::Mid));
        painter->drawLine(o.rect.topRight(), o.rect.bottomRight());
        painter->restore();
    }
}

// ---- ListHeader --------------------------------------------------------------------

ListHeader::ListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

// Qt's sectionClicked carries just the section number and comes on release, so the modifiers are
// kept here for headerClicked to read.
void ListHeader::mousePressEvent(QMouseEvent* e) {
    modifiers_ = e->modifiers();
    QHeaderView::mousePressEvent(e);
}

void ListHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const auto* m = qobject_cast<const ListModel*>(model());
    const ColumnLook* look = m ? m->column(logicalIndex) : nullptr;
    // Where no indent applies, including centred labels, Qt's own painting does the whole section.
    if (!look || look->headerIndent == 0 || (look->headerAlign & Qt::AlignHCenter)) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // The section as the style draws it, then its label in the indented rectangle.
    QStyleOptionHeader o;
    // The first call sets what the header's sections share, the second the text, alignment and
    // position of this one, so they must run in this order.
    initStyleOption(&o);
    initStyleOptionForIndex(&o, logicalIndex);
    o.rect = rect;
    painter->save();
    style()->drawControl(QStyle::CE_HeaderSection, &o, painter, this);
    // The style finds the label's place from the full section rectangle in o; only the copy is
    // narrowed, on the side the label leans on.
    QStyleOptionHeader label(o);
    label.rect = style()->subElementRect(QStyle::SE_HeaderLabel, &o, this);
    if (look->headerAlign & Qt::AlignRight) {
        label.rect.setRight(label.rect.right() - look->headerIndent);
    } else {
        label.rect.setLeft(label.rect.left() + look->headerIndent);
    }
    style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);
    painter->restore();
}

// ---- ListControl -------------------------------------------------------------------

ListControl::ListControl(rt::WindowHandle window, int control, const rt::ControlDef& def,
                         const DialogUnits& du, QWidget* parent)
    : QTableView(parent),
      window_(window),
      control_(control),
      model_(new ListModel(columnLooks(def, du), this)),
      header_(new ListHeader(this)),
      // The runtime counts a row as 10 dialog units when it first sizes the rows
      // in view; drawing them so keeps its guess and the view's count alike.
      rowHeight_(std::max(1, du.y(10))),
      charWidth_(du.charWidth()) {
    setHorizontalHeader(header_);
    // The header has sections only once it has a model with columns, so this must come before the
    // loop below that sizes them.
    setModel(model_);
    // The view does not take ownership of a delegate; being its parent is what gets it deleted.
    setItemDelegate(new CellDelegate(this));
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // The runtime owns the selection: clicks and keys are reported, and the row is
    // selected when the runtime says so.
    setSelectionMode(QAbstractItemView::NoSelection);
    // Scrolling by item makes the scroll bar's value the index of the top row. reportScroll and
    // showList count on that: value 0 means row 1 is on top.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(1);
    // rowsInView and showList divide the height by rowHeight_, which holds only while every row
    // has that one height.
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(rowHeight_);

    header_->setSectionsClickable(true);
    header_->setSectionsMovable(false);
    header_->setHighlightSections(false);
    header_->setSortIndicatorShown(false);
    header_->setMinimumSectionSize(1);
    header_->setStretchLastSection(true);
    bool anyHeader = false;
    // An unformatted list has no columns yet, so the loop does not run and the header stays
    // hidden. In a formatted one each section below the column count has its ColumnLook, so look
    // is not null.
    for (int i = 0; i < model_->columnCount(); ++i) {
        const ColumnLook* look = model_->column(i);
        header_->setSectionResizeMode(
            i, look->resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
        header_->resizeSection(i, look->width);
        anyHeader = anyHeader || look->hasHeader;
    }
    if (!anyHeader) header_->hide();

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { reportScroll(); });
    connect(header_, &QHeaderView::sectionClicked, this, &ListControl::headerClicked);
}

// Rounds up to count a row that is partly cut off: a viewport 100 pixels high with rows of 16
// gives 115 / 16 = 7. Even with no height the answer is at least 1.
int ListControl::rowsInView() const {
    const int h = viewport()->height();
    return std::max(1, (h + rowHeight_ - 1) / rowHeight_);
}

// While hidden, nothing is sent and nothing is noted as reported, so showEvent can still make the
// first report. A repeat of the last pair of values is dropped.
void ListControl::reportScroll() {
    if (!isVisible()) return;
    const rt::LONG first = verticalScrollBar()->value() + 1;
    const int rows = rowsInView();
    if (first == reportedFirst_ && rows == reportedRows_) return;
    reportedFirst_ = first;
    reportedRows_ = rows;
    rt::input::listScrolled(window_, control_, first, rows);
}

void ListControl::showList(const rt::ListView& view) {
    // Must be read before setRows, which overwrites the model's selected row.
    const rt::LONG wasSelected = model_->selected();
    syncing_ = true;  // the model's own moves of the current row are not the user's
    const int columns = model_->columnCount();
    model_->setRows(view);
    // Widths may have come through showColumnChars before there were columns to take them; they
    // are applied when the columns appear.
    if (model_->columnCount() != columns) sizeUnformattedColumns();
    syncSelection(view.selected, view.selected != wasSelected);
    syncing_ = false;
    if (!isVisible()) return;

    QScrollBar* bar = verticalScrollBar();
    if (view.selected != wasSelected && view.selected > 0) {
        // A row the runtime selected comes into view, as the runtime placed it.
        const int full = std::max(1, viewport()->height() / rowHeight_);
        // Here full counts whole rows, rounding down, so that the row is not cut off at the
        // bottom. With 100 pixels, rows of 16 and the bar at 0, full is 6; selecting row 10 gives
        // index 9 and sets the bar to 4, which puts the row last of the six.
        const int row = view.selected - 1;
        if (row < bar->value()) {
            bar->setValue(row);
        } else if (row >= bar->value() + full) {
            bar->setValue(row - full + 1);
        }
    }
    // The view decides what is in view; when the runtime's rows are not those (it
    // moved its own idea, or the snapshot predates a scroll), it hears it again.
    const rt::LONG top = bar->value() + 1;
    // In an empty list bottom is 0 and top is 1, so nothing is asked for.
    const rt::LONG bottom = std::min<rt::LONG>(model_->total(), top + rowsInView() - 1);
    if (bottom >= top && !model_->holds(top, bottom)) {
        // Real first rows start at 1, so 0 differs from whatever is on screen and reportScroll
        // does not drop the report as a repeat.
        reportedFirst_ = 0;
        reportScroll();
    }
}

void ListControl::showHeaders(const std::vector<std::string>& headers) {
    model_->setHeaders(headers);
}

void ListControl::resetRows() {
    syncing_ = true;  // the reset's own moves of the current row are not the user's
    model_->clearRows();
    syncing_ = false;
    // The new rows start at the top; the view tells the runtime again what it shows.
    reportedFirst_ = 0;
    // Nothing is sent from here. The next showList asks if rows in view are missing, and the next
    // scroll or resize reports even if its numbers are the old ones.
    reportedRows_ = 0;
}

void ListControl::showColumnChars(const std::vector<int>& chars) {
    if (model_->formatted() || chars == columnChars_) return;
    columnChars_ = chars;
    sizeUnformattedColumns();
}

// With 10 characters of 6 pixels and a margin of 3, a column becomes 10 * 6 + 2 * 3 = 66 pixels
// wide. Columns without a character count, and counts without a column, are passed over.
void ListControl::sizeUnformattedColumns() {
    // The cell's own margins, as CellDelegate leaves them on both sides.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int n = std::min(model_->columnCount(), static_cast<int>(columnChars_.size()));
    for (int i = 0; i < n; ++i)
        header_->resizeSection(i,
                               columnChars_[static_cast<std::size_t>(i)] * charWidth_ + 2 * margin);
}

void ListControl::syncSelection(rt::LONG selected, bool moved) {
    QItemSelectionModel* sel = selectionModel();
    if (selected < 1 || selected > model_->total()) {
        if (sel->hasSelection()) sel->clearSelection();
        // Keys then start from the first row, as in a list with nothing selected.
        if (moved && currentIndex().isValid())
            sel->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    const QModelIndex want = model_->index(selected - 1, 0);
    const QModelIndexList now = sel->selectedRows();
    // The NoSelection mode holds back the user's clicks and keys, not this direct call. A
    // selection that is already right is left alone.
    if (now.size() != 1 || now.front().row() != want.row())
        sel->select(want, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves just the current row and leaves the selection made above as it is.
    if (moved && currentIndex().row() != want.row()) {
        const bool scrolls = hasAutoScroll();
        setAutoScroll(false);  // the runtime's placement stands, not Qt's
        sel->setCurrentIndex(want, QItemSelectionModel::NoUpdate);
        setAutoScroll(scrolls);
    }
}

// The base class is not called, so Qt neither selects nor moves the current row; both follow when
// the runtime's answer arrives in showList. That is also why the focus is set by hand. A press
// below the last row takes the focus and reports nothing.
void ListControl::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    const QModelIndex i = indexAt(e->position().toPoint());
    if (i.isValid())
        rt::input::selectRow(window_, control_, i.row() + 1, mouseKeyCode(e->modifiers()));
    e->accept();
}

// Qt sends this in place of the second press, so selectRow has already gone out for the first. In
// a list that has rows, a double-click below them reports nothing.
void ListControl::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QModelIndex i = indexAt(e->position().toPoint());
    if (i.isValid()) {
        rt::input::doubleClickRow(window_, control_, i.row() + 1);
    } else if (model_->total() == 0) {
        rt::input::doubleClickRow(window_, control_, 0);  // no rows: the key still counts
    }
    e->accept();
}

// A move to the row the runtime already has selected is not reported, nor is the loss of a current
// row.
void ListControl::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Keys moved the current row; a key has no mouse code, hence 0.
    if (!syncing_ && current.isValid() && current.row() + 1 != model_->selected())
        rt::input::selectRow(window_, control_, current.row() + 1, 0);
}

void ListControl::focusInEvent(QFocusEvent* e) {
    // Qt makes a row current when the focus comes in; the user chose nothing.
    syncing_ = true;
    QTableView::focusInEvent(e);
    // Passing true puts the current row back on the runtime's row, or takes it away when none is
    // selected, whatever the base class chose.
    syncSelection(model_->selected(), true);
    syncing_ = false;
}

// A new height changes how many rows are visible even when the top row stays the same.
void ListControl::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    reportScroll();
}

// Reports made before this point were dropped because the list was hidden.
void ListControl::showEvent(QShowEvent* e) {
    QTableView::showEvent(e);
    reportScroll();
}

// Uses the modifiers of the press, since the keys may have been let go by the time the click is
// signalled. The runtime's columns count from 1.
void ListControl::headerClicked(int section) {
    rt::input::clickHeader(window_, control_, section + 1, mouseKeyCode(header_->pressModifiers()));
}

DropListControl::DropListControl(rt::WindowHandle window, int control, QWidget* parent)
    : QComboBox(parent), window_(window), control_(control), model_(new ListModel({}, this)) {
    setModel(model_);
    setModelColumn(0);
    setMaxVisibleItems(8);
    // Qt emits activated for a choice the user makes, not for setCurrentIndex; rows go out counted
    // from 1.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!syncing_ && index >= 0) rt::input::selectRow(window_, control_, index + 1);
    });
    connect(view()->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { reportScroll(); });
}

// The rows go in first, because setCurrentIndex can only take a row the model has. With selected 0
// the index is -1 and the box shows no row.
void DropListControl::showList(const rt::ListView& view) {
    syncing_ = true;
    model_->setRows(view);
    setCurrentIndex(view.selected > 0 ? static_cast<int>(view.selected - 1) : -1);
    syncing_ = false;
}

void DropListControl::resetRows() {
    syncing_ = true;
    model_->clearRows();
    setCurrentIndex(-1);
    syncing_ = false;
    // Makes the next report go out even if it names the same row as before the reset.
    reportedFirst_ = 0;
}

void DropListControl::showPopup() {
    QComboBox::showPopup();
    // The base class must run first, as the popup's position is known only once it is open.
    // Clearing the noted row makes each opening send a report, even at an unchanged position.
    reportedFirst_ = 0;
    reportScroll();
}

void DropListControl::hidePopup() {
    QComboBox::hidePopup();
    reportScroll();
}

void DropListControl::reportScroll() {
    const bool open = view()->isVisible();
    // Closed with index 4, the first row wanted is 5; with nothing chosen the index is -1 and the
    // result is held at 1. The row count is the popup's limit in both states.
    const rt::LONG chosen = std::max<rt::LONG>(1, currentIndex() + 1);
    const rt::LONG first = open ? view()->verticalScrollBar()->value() + 1 : chosen;
    const int rows = maxVisibleItems();
    if (first == reportedFirst_ && rows == reportedRows_) return;
    reportedFirst_ = first;
    reportedRows_ = rows;
    rt::input::listScrolled(window_, control_, first, rows);
}

}  // namespace display
