#pragma once

// A processor window over a main-window board holding a test picture, with
// scripted dialogs, on the offscreen platform.

#include "bridge/picture_image.h"
#include "platform/clipboard.h"
#include "processor/windows/processor_layout.h"
#include "processor/windows/processor_window.h"
#include "support/scripted_dialogs.h"
#include "widgets/drawing_board.h"
#include "widgets/picture_viewer.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace pixvane::test {

// Every pixel different, red, green and blue different from each other.
inline QImage asymmetricImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] = qRgb((x * 7 + y * 3 + 10) & 0xFF, (x * 13 + y * 29 + 50) & 0xFF,
                           (x * 5 + y * 11 + 90) & 0xFF);
        }
    }
    return image;
}

inline PictureSize sizeOf(const QWidget& widget) { return {widget.width(), widget.height()}; }

// Runs `whileOpen` on the next modal dialog other than the processor once it
// is shown, then closes it if `whileOpen` left it open. For commands that
// open a dialog and wait in it.
inline void whenModalOpens(std::function<void(QWidget&)> whileOpen) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, whileOpen = std::move(whileOpen)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible() ||
            modal->objectName() == QStringLiteral("ProcessorWindow")) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        whileOpen(*modal);
        if (modal->isVisible()) {
            modal->close();
        }
    });
    timer->start(10);
}

class ProcessorTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // A processor window over a main board showing `picture` (or empty).
    ProcessorWindow& open(const QImage& picture) {
        m_main = picture;
        m_processor = std::make_unique<ProcessorWindow>(
            m_main, m_dialogs, m_clipboard, placesBesideProgram(m_dir.path().toStdString()), nullptr);
        m_processor->show();
        return *m_processor;
    }

    // Opens `image` through "打开", from a PNG file named `name`.
    void openFromFile(ProcessorWindow& w, const QImage& image, const QString& name) {
        const QString path = m_dir.filePath(name);
        ASSERT_TRUE(image.save(path, "PNG"));
        m_dialogs.chooseFile(path);
        w.onToolbarClick(ProcessorWindow::Open);
    }

    QImage boardImage() const { return m_processor->board().content(); }
    bool undoEnabled() const { return m_processor->toolbarAction(ProcessorWindow::Undo)->isEnabled(); }
    bool redoEnabled() const { return m_processor->toolbarAction(ProcessorWindow::Redo)->isEnabled(); }

    QTemporaryDir m_dir;
    ScriptedDialogs m_dialogs;
    ToolkitClipboard m_clipboard;
    QImage m_main;
    std::unique_ptr<ProcessorWindow> m_processor;
};

}  // namespace pixvane::test
