// The yardstick for Pixvane's start-up: the least a Qt program with the same
// look shows at start, a main window with a Chinese menu bar and a toolbar of
// captioned buttons, in the same font. It does nothing else.
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QToolBar>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("参照窗口"));
    for (const char* title : {"捕获操作", "图片操作", "程序设置", "帮助"}) {
        QMenu* menu = window.menuBar()->addMenu(QString::fromUtf8(title));
        for (const char* item : {"开始录象", "播放录象", "全屏截图", "窗口截图"}) {
            menu->addAction(QString::fromUtf8(item));
        }
    }
    QToolBar* toolbar = window.addToolBar(QStringLiteral("工具条1"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (const char* caption : {"开始录象", "播放录象", "全屏截图", "窗口截图", "自由截图", "保存图片",
                                "清除图片", "图片处理", "选项", "关于", "退出"}) {
        toolbar->addAction(QString::fromUtf8(caption));
    }
    window.resize(784, 570);
    window.show();
    return QApplication::exec();
}
