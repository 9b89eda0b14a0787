#include "app/command_process.h"

#include "app/clipboard_holder.h"
#include "app/command_runner.h"
#include "app/main_window.h"
#include "app/recording_control.h"
#include "capture/capture_host.h"
#include "capture/screen_capture.h"
#include "cli/instance_client.h"
#include "platform/single_instance.h"
#include "platform/termination_signals.h"

#include <QApplication>
#include <QClipboard>
#include <QWidget>

#include <cstdio>
#include <optional>

namespace pixvane {

namespace {

// Nothing to step aside: this process shows no window.
class NoWindow : public CaptureHost {
  public:
    bool stepAside() override { return false; }
    void comeBack() override {}
};

// The commands of a process without a window: the capture reports
// straight to the runner.
struct WindowlessCommands {
    explicit WindowlessCommands(const AppContext& context)
        : screen(context.screens()),
          capture(host, *screen, *context.hotkeys, context.places),
          runner(context.places, capture, *context.launcher) {
        QObject::connect(&capture, &ScreenCapture::captured, &runner, &CommandRunner::receive);
        QObject::connect(&capture, &ScreenCapture::failed, &runner, &CommandRunner::receiveFailure);
        QObject::connect(&capture, &ScreenCapture::cancelled, &runner, &CommandRunner::receiveCancel);
        QObject::connect(&capture, &ScreenCapture::noActiveWindow, &runner, &CommandRunner::receiveNoWindow);
    }

    NoWindow host;
    std::unique_ptr<ScreenSource> screen;
    ScreenCapture capture;
    CommandRunner runner;
};

// The command's answer arrives through the event loop; runs it until then.
InstanceAnswer runToAnswer(CommandRunner& runner, const CommandRequest& request) {
    std::optional<InstanceAnswer> answer;
    runner.run(request, [&answer](const InstanceAnswer& given) {
        answer = given;
        QCoreApplication::exit(0);
    });
    if (!answer) {
        QApplication::exec();
    }
    return answer.value_or(InstanceAnswer{kExitFailed, {}, "Pixvane 被中断了。\n"});
}

// The process becomes the instance, showing `picture` in its window.
int becomeInstance(const AppContext& context, SingleInstance& instance, const QImage& picture) {
    if (instance.handOverToRunning()) {
        return kExitDone;  // one has started meanwhile
    }
    return runInstance(context, instance, picture);
}

int capture(const CommandRequest& request, const AppContext& context, SingleInstance& instance) {
    WindowlessCommands commands(context);
    CommandRunner& runner = commands.runner;
    QImage forWindow;
    QImage forClipboard;
    QObject::connect(&runner, &CommandRunner::pictureForWindow,
                     [&forWindow](const QImage& picture, bool) { forWindow = picture; });
    QObject::connect(&runner, &CommandRunner::pictureForClipboard,
                     [&forClipboard](const QImage& picture) { forClipboard = picture; });
    InstanceAnswer answer = runToAnswer(runner, request);
    commands.capture.destroyOverlay();
    if (!forClipboard.isNull() && answer.exitCode == kExitDone && forWindow.isNull() &&
        !handClipboardToHolder(forClipboard)) {
        answer = InstanceAnswer{kExitFailed, answer.output, "无法把图片留在剪贴板上。\n"};
    }
    printAnswer(answer);
    if (!forWindow.isNull() && answer.exitCode == kExitDone) {
        if (!forClipboard.isNull()) {
            putPictureOnClipboard(forClipboard);
        }
        return becomeInstance(context, instance, forWindow);
    }
    return answer.exitCode;
}

int record(const CommandRequest& request, const AppContext& context, SingleInstance& instance) {
    if (instance.handOverToRunning()) {
        // One has started meanwhile: it records.
        const std::optional<InstanceAnswer> answer = instance.ask(InstanceRequest{commandWords(request)});
        printAnswer(answer.value_or(InstanceAnswer{kExitFailed, {}, "正在运行的 Pixvane 没有回答。\n"}));
        return answer ? answer->exitCode : kExitFailed;
    }
    // Listening now, without a window: `pixvane stop` reaches this process.
    QWidget window;
    RecordingControl recording(window, *context.dialogs, context.places, context.screens);
    WindowlessCommands commands(context);
    CommandRunner& runner = commands.runner;
    runner.setRecording(&recording);
    serveCommands(instance, runner);
    TerminationSignals terminations;
    QObject::connect(&terminations, &TerminationSignals::received, &recording, [&recording] {
        recording.finishBeforeExit();
        QCoreApplication::exit(0);
    });
    QObject::connect(&recording, &RecordingControl::recordingEnded, [] { QCoreApplication::exit(0); });
    InstanceAnswer started;
    runner.run(request, [&started](const InstanceAnswer& answer) { started = answer; });
    printAnswer(started);
    if (started.exitCode != kExitDone) {
        return started.exitCode;
    }
    std::fflush(stdout);
    QApplication::exec();
    recording.finishBeforeExit();
    return kExitDone;
}

}  // namespace

void serveCommands(SingleInstance& instance, CommandRunner& runner) {
    QObject::connect(
        &instance, &SingleInstance::commandRequested, &runner,
        [&runner, &instance](std::uint64_t id, const InstanceRequest& asked) {
            const ParsedCommandLine parsed = parseCommandLine(asked.words);
            if (!parsed.request) {
                // From a newer Pixvane: told, never guessed at.
                instance.answer(
                    id, InstanceAnswer{
                            kExitFailed, {}, "正在运行的 Pixvane 不认识这个命令：" + parsed.error + "\n"});
                return;
            }
            runner.run(*parsed.request,
                       [&instance, id](const InstanceAnswer& answer) { instance.answer(id, answer); });
        });
}

int runInstance(const AppContext& context, SingleInstance& instance, const QImage& picture) {
    MainWindow window(context);
    if (!picture.isNull()) {
        window.showCapturedPicture(picture);
    }
    window.show();
    // Ended from outside (kill, a logout): like the exit command, so that a
    // recording under way is a complete file.
    TerminationSignals terminations;
    QObject::connect(&terminations, &TerminationSignals::received, &window, &MainWindow::ExitProgram);
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.activateWindow();
    });
    serveCommands(instance, window.commands());
    QApplication::exec();
    return kExitDone;
}

int runCommandHere(const CommandRequest& request, const AppContext& context, SingleInstance& instance) {
    switch (request.verb) {
        case CommandVerb::Capture:
            return capture(request, context, instance);
        case CommandVerb::Record:
            return record(request, context, instance);
        case CommandVerb::Stop:
            printAnswer(InstanceAnswer{kExitFailed, {}, "没有正在进行的录象。\n"});
            return kExitFailed;
        case CommandVerb::Play: {
            WindowlessCommands commands(context);
            const InstanceAnswer answer = runToAnswer(commands.runner, request);
            printAnswer(answer);
            return answer.exitCode;
        }
        case CommandVerb::Start:
        case CommandVerb::Help:
        case CommandVerb::Version:
            break;
    }
    return kExitDone;
}

}  // namespace pixvane
