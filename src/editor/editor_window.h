#pragma once

#include "editor/annotation_scene.h"
#include "settings/config/annotate_settings.h"

#include <QDialog>
#include <QImage>
#include <QPointer>

#include <functional>
#include <map>

class QAction;
class QActionGroup;
class QLabel;
class QToolButton;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QGraphicsView;
class QSpinBox;

namespace pixvane {

class Clipboard;
class Dialogs;
class FloatWhenMapped;
class FlowLayout;
struct ProgramPlaces;

// 图片标注: marks a picture. "完成" gives the marked picture back (accepted,
// `result()`); "复制", "另存为" and "钉在桌面" work from here. Outside the
// marks the result is the picture pixel for pixel, at any screen scale: the
// view shows one picture pixel on one screen pixel.
class EditorWindow : public QDialog {
    Q_OBJECT
  public:
    EditorWindow(const QImage& picture, Dialogs& dialogs, Clipboard& clipboard, const ProgramPlaces& places,
                 QWidget* parent = nullptr);
    ~EditorWindow() override;

    // Starts again on `picture`: no marks, an empty history, the same tool
    // and style. One window serves every picture; building it costs more
    // than showing a picture in it.
    void edit(const QImage& picture);

    AnnotationScene& scene() const { return *m_scene; }
    QGraphicsView& view() const { return *m_view; }
    // The marked picture, once "完成" was pressed.
    const QImage& result() const { return m_result; }

    void chooseTool(EditorTool tool);
    QAction* toolAction(EditorTool tool) const { return m_toolActions.at(tool); }

    void finish();
    void copyPicture();
    void saveAs();
    // The marked picture in a window of its own, on top of the others.
    void pin();
    // Where the picture being edited was on the desktop, when it was cut
    // from there: a pin then covers that place.
    void setPictureOnScreen(const QRect& place);

    // Zoom: how many screen pixels show one picture pixel (1: one on one).
    double zoom() const { return m_zoom; }
    void zoomIn();
    void zoomOut();
    void zoomToFit();
    void zoomToActualSize();

    // Esc: leaves the current tool, then the editor.
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // `style` must not belong to the scene this replaces: that is deleted.
    void edit(const QImage& picture, const MarkStyle& style, EditorTool tool);
    void buildToolbar();
    // A button for `action` on the bars, and a thin line between groups.
    QToolButton* buttonFor(QAction* action);
    void addBarSeparator();
    void buildButtons();
    void fitViewToScreenScale();
    void applyZoom(double zoom);
    // The zoom at which the whole picture just fits the view.
    double fittingZoom() const;
    // Fitted when the picture is larger than the view, else one on one,
    // from the top-left.
    void openingZoom();
    void showStyle(const MarkStyle& style);
    void changeStyle(const std::function<void(MarkStyle&)>& change);
    // Keeps a change of the style as the current tool's own.
    void keepToolStyle(const MarkStyle& before, const MarkStyle& after);
    // F1 or "?": every tool's key and every command's, over the picture.
    void showKeyHelp(bool shown);
    // Every key, in `columns` columns.
    QString keyHelpText(int columns) const;
    // Leaving without "完成": asks first when there are marks to lose.
    bool mayLeave();
    AnnotateChoices currentChoices() const;
    void rememberChoices();

    Dialogs& m_dialogs;
    Clipboard& m_clipboard;
    const ProgramPlaces& m_places;
    AnnotationScene* m_scene = nullptr;
    QAction* m_undo = nullptr;
    QAction* m_redo = nullptr;
    QGraphicsView* m_view = nullptr;
    std::map<EditorTool, QAction*> m_toolActions;
    QWidget* m_bars = nullptr;
    FlowLayout* m_barsLayout = nullptr;
    QActionGroup* m_swatches = nullptr;
    QAction* m_moreColours = nullptr;
    QLabel* m_current = nullptr;
    QLabel* m_zoomShown = nullptr;
    QLabel* m_keyHelp = nullptr;
    double m_zoom = 1;
    QSpinBox* m_width = nullptr;
    QCheckBox* m_filled = nullptr;
    QFontComboBox* m_font = nullptr;
    QSpinBox* m_fontSize = nullptr;
    QComboBox* m_backdrop = nullptr;
    QImage m_result;
    // Each drawing tool's own style.
    std::map<EditorTool, MarkStyle> m_toolStyles;
    // The user chose a text size (else it fits each picture).
    bool m_textSizeChosen = false;
    // The tool, colour and width as config.ini has them.
    AnnotateChoices m_choices;
    bool m_finished = false;
    bool m_closing = false;
    // Until the desktop has placed the window shown last.
    QPointer<FloatWhenMapped> m_floatRequest;
    // Where the picture of that scene was on the desktop, if it was cut
    // from there.
    QRect m_pictureOnScreen;
    QPointer<AnnotationScene> m_placedScene;
    qint64 m_placedPicture = 0;
};

}  // namespace pixvane
