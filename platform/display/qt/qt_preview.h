// The print preview window: a report's pages, one at a time, at their true
// proportions on a grey background, with page navigation, a zoom, printing, saving
// as PDF and leaving.
//
// Decisions:
// - A top-level window of its own, window-modal over the asking thread's window
//   when it has one (that thread waits meanwhile, as it does for a message box).
// - Leaving, however it happens (Close, Esc, the close box, a finished print, or
//   the window destroyed under it when its owner or the display goes), emits left()
//   exactly once with the outcome and the settings as the user left them: the
//   zoom, the normal geometry in pixels and whether it was maximised.
// - The zoom is a percent of true size on the screen (logical dots per inch), or
//   0 for the whole page fitted in the window. A stored zoom outside the offered
//   ones is offered too, so that an untouched preview gives it back.
// - The file dialog and the print dialog open window-modal with open(), never
//   exec(): the GUI thread's loop goes on and nothing nests.
#pragma once

#include <QWidget>

#include <memory>
#include <optional>

#include "platform/display/qt/qt_report.h"
#include "platform/runtime/display.h"

class QComboBox;
class QLabel;
class QPrinter;
class QPushButton;
class QScrollArea;

namespace display {

// The page itself, inside the preview's scroll area.
class PreviewPage final : public QWidget {
    Q_OBJECT

public:
    PreviewPage(std::shared_ptr<const rt::ReportPages> pages, QWidget* parent);

    void setPage(int index);
    void setZoom(int zoom);  // percent; 0 the whole page
    int page() const noexcept { return page_; }
    // Where the page is drawn, in this widget's coordinates; empty without pages.
    QRectF pageRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal scale() const;  // pixels to a thousandth of an inch
    void updateSize();

    std::shared_ptr<const rt::ReportPages> pages_;
    PagePainter painter_;
    int page_ = 0;
    int zoom_ = 0;
};

class PreviewWindow final : public QWidget {
    Q_OBJECT

public:
    PreviewWindow(const rt::PreviewRequest& request, QWidget* parent);
    ~PreviewWindow() override;

    int id() const noexcept { return id_; }
    // The outcome so far and the settings as they are now.
    rt::PreviewResult result() const;

signals:
    // Emitted once, when the preview is left.
    void left(int id, rt::PreviewResult result);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place(const rt::PreviewSettings& settings);
    void showPage(int index);
    void zoomChosen();
    void print();
    void saveAsPdf();
    void save(QString path);
    void showError(const QString& text);
    void leave(rt::PreviewOutcome outcome);

    int id_;
    std::shared_ptr<const rt::ReportPages> pages_;
    std::unique_ptr<QPrinter> printer_;          // made on the first Print
    std::optional<rt::PreviewOutcome> outcome_;  // set once left
    PreviewPage* page_;
    QScrollArea* scroll_;
    QPushButton* first_;
    QPushButton* previous_;
    QPushButton* next_;
    QPushButton* last_;
    QLabel* pageLabel_;
    QComboBox* zoom_;
    QPushButton* print_;
    QPushButton* save_;
};

}  // namespace display
