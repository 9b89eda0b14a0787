// The real file dialogs: they speak Chinese and never read what they list.
#include "platform/dialogs.h"
#include "platform/chinese_texts.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace pixvane {
namespace {

// Shows the configured dialog on `folder` and asks its model for every
// row's icon and type, as painting the list does.
void browse(QFileDialog& dialog, const QString& folder) {
    configureFileDialog(dialog);
    dialog.setDirectory(folder);
    dialog.show();
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    const QModelIndex root = model->index(folder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(root) > 0; }, 10000));
    for (int row = 0; row < model->rowCount(root); ++row) {
        for (int column = 0; column < model->columnCount(root); ++column) {
            const QModelIndex index = model->index(row, column, root);
            model->data(index, Qt::DecorationRole);
            model->data(index, Qt::DisplayRole);
        }
    }
    dialog.grab();
    // Icons are looked up on the model's own thread too; let it finish.
    QTest::qWait(500);
    QApplication::processEvents();
}

TEST(FileDialogs, BrowsingNeverOpensTheFilesItLists) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Names without a known extension: the type would come from their contents.
    for (const char* name : {"notes", "mystery", "report.unknownext"}) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 just some bytes\n");
    }
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(), IN_OPEN), 0);

    QFileDialog dialog(nullptr, QStringLiteral("看看"), dir.path());
    browse(dialog, dir.path());

    std::set<std::string> opened;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if ((event->mask & IN_ISDIR) == 0 && event->len > 0) {
                opened.insert(event->name);
            }
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    EXPECT_TRUE(opened.empty()) << "opened " << *opened.begin();
}

TEST(FileDialogs, BrowsingProcReturns) {
    // /proc holds files whose reading blocks (kmsg) or never ends. A stuck
    // browse ends the test binary with a message instead of hanging ctest.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!finished.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) {
            std::fprintf(stderr, "browsing /proc did not return\n");
            std::_Exit(3);
        }
    });
    {
        QFileDialog dialog(nullptr, QStringLiteral("看看"), QStringLiteral("/proc"));
        browse(dialog, QStringLiteral("/proc"));
        browse(dialog, QStringLiteral("/proc/self"));
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
    SUCCEED();
}

TEST(ChineseTexts, QtsOwnButtonsAndDialogsSpeakChinese) {
    ASSERT_TRUE(installChineseTexts(*QCoreApplication::instance()))
        << "qt6-translations-l10n is not installed";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"), QStringLiteral("文件名称(&N)："));
}

}  // namespace
}  // namespace pixvane
