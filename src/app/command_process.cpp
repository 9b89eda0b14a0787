#include "app/command_process.h"

#include "app/capture_queue.h"
#include "app/command_runner.h"
#include "app/main_window.h"
#include "app/picture_delivery.h"
#include "app/recording_control.h"
#include "capture/capture_host.h"
#include "capture/screen_capture.h"
#include "instance/instance_client.h"
#include "instance/server/single_instance.h"
#include "platform/clipboard.h"
#include "platform/notifier.h"
#include "platform/termination_signals.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>

namespace pixvane {

namespace {

// Nothing to step aside: this process shows no window.
class NoWindow : public CaptureHost {
  public:
    bool stepAside() override { return false; }
    void comeBack() override {}
};

// The commands of a process without a window. A picture for the
// clipboard is handed to a holder once the command has ended well.
struct WindowlessCommands {
    explicit WindowlessCommands(const AppContext& context)
        : screen(context.screens()),
          capture(host, *screen, *context.hotkeys, context.places),
          delivery(context.places, *context.dialogs, *context.clipboard,
                   PictureOutlets{{}, [this](const QImage& picture) { forClipboard = picture; }}),
          captures(capture, delivery),
          runner(context.places, captures, *context.launcher) {}

    NoWindow host;
    std::unique_ptr<ScreenSource> screen;
    ScreenCapture capture;
    QImage forClipboard;
    PictureDelivery delivery;
    CaptureQueue captures;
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

InstanceAnswer forwardTo(SingleInstance& instance, const CommandRequest& request) {
    return instance.ask(InstanceRequest{commandWords(request)})
        .value_or(InstanceAnswer{kExitFailed, {}, "正在运行的 Pixvane 没有回答。\n"});
}

// Prints a capture's answer. A key bound in the desktop starts this process
// with a standard error nobody reads: a failure is a notification as well.
int tellCaptureAnswer(const InstanceAnswer& answer, const AppContext& context) {
    const int exitCode = printAnswer(answer);
    if (answer.exitCode == kExitFailed && ::isatty(STDERR_FILENO) == 0) {
        context.notifier->notify(QStringLiteral("截图没有完成"),
                                 QString::fromStdString(answer.error).trimmed());
    }
    return exitCode;
}

int capture(const CommandRequest& request, const AppContext& context, SingleInstance& instance) {
    if (PictureDelivery::needsWindow(PictureDestination{request.path, request.clipboard, request.show},
                                     context.places)) {
        // The window's picture needs the instance: this process becomes it
        // before taking the screen, or hands the command to the one that
        // runs. Decided first, under the instance's lock, so that two such
        // commands at once both reach one window.
        if (instance.anotherIsRunning()) {
            return tellCaptureAnswer(forwardTo(instance, request), context);
        }
        return runInstance(context, instance, &request);
    }
    WindowlessCommands commands(context);
    InstanceAnswer answer = runToAnswer(commands.runner, request);
    commands.capture.destroyOverlay();
    const QImage& forClipboard = commands.forClipboard;
    if (!forClipboard.isNull() && answer.exitCode == kExitDone &&
        !context.clipboard->putPictureToOutlive(forClipboard)) {
        answer = InstanceAnswer{kExitFailed, answer.output, "无法把图片留在剪贴板上。\n"};
    }
    return tellCaptureAnswer(answer, context);
}

int record(const CommandRequest& request, const AppContext& context, SingleInstance& instance) {
    if (instance.anotherIsRunning()) {
        // One has started meanwhile: it records.
        return printAnswer(forwardTo(instance, request));
    }
    // Listening now, without a window: `pixvane stop` reaches this process.
    QWidget window;
    RecordingControl recording(window, *context.dialogs, context.places, context.screens);
    // No window to show a box in, and a caller who reads standard error.
    int exitCode = kExitDone;
    recording.tellTroubleThrough([&exitCode](const QString& text) {
        printAnswer(InstanceAnswer{kExitFailed, {}, (text + QLatin1Char('\n')).toStdString()});
        exitCode = kExitFailed;
    });
    WindowlessCommands commands(context);
    CommandRunner& runner = commands.runner;
    runner.setRecording(&recording);
    serveCommands(instance, runner, context.notifier);
    TerminationSignals terminations;
    QObject::connect(&terminations, &TerminationSignals::received, &recording, [&recording] {
        recording.finishBeforeExit();
        QCoreApplication::exit(0);
    });
    const InstanceAnswer started = runToAnswer(runner, request);
    const int startCode = printAnswer(started);
    if (started.exitCode != kExitDone) {
        return startCode;
    }
    QObject::connect(&recording, &RecordingControl::recordingEnded, [] { QCoreApplication::exit(0); });
    QApplication::exec();
    recording.finishBeforeExit();
    return exitCode;
}

}  // namespace

void serveCommands(SingleInstance& instance, CommandRunner& runner, Notifier* failures) {
    // The runner's ticket of each command still under way, by the socket's id.
    auto tickets = std::make_shared<std::map<std::uint64_t, CommandRunner::Ticket>>();
    QObject::connect(
        &instance, &SingleInstance::commandRequested, &runner,
        [&runner, &instance, tickets, failures](std::uint64_t id, const InstanceRequest& asked) {
            const ParsedCommandLine parsed = parseCommandLine(asked.words);
            if (!parsed.request) {
                // From a newer Pixvane: told, never guessed at.
                instance.answer(
                    id, InstanceAnswer{
                            kExitFailed, {}, "正在运行的 Pixvane 不认识这个命令：" + parsed.error + "\n"});
                return;
            }
            auto answered = std::make_shared<bool>(false);
            const bool capture = parsed.request->verb == CommandVerb::Capture;
            const CommandRunner::Ticket ticket = runner.run(
                *parsed.request,
                [&instance, id, tickets, answered, capture, failures](const InstanceAnswer& answer) {
                    *answered = true;
                    tickets->erase(id);
                    if (capture && answer.exitCode == kExitFailed && failures != nullptr) {
                        failures->notify(QStringLiteral("截图没有完成"),
                                         QString::fromStdString(answer.error).trimmed());
                    }
                    instance.answer(id, answer);
                });
            if (!*answered) {
                (*tickets)[id] = ticket;
            }
        });
    QObject::connect(&instance, &SingleInstance::commandAbandoned, &runner,
                     [&runner, tickets](std::uint64_t id) {
                         const auto ticket = tickets->find(id);
                         if (ticket != tickets->end()) {
                             const CommandRunner::Ticket gone = ticket->second;
                             tickets->erase(ticket);
                             runner.cancel(gone);
                         }
                     });
}

int runInstance(const AppContext& context, SingleInstance& instance, const CommandRequest* first) {
    MainWindow window(context);
    int exitCode = kExitDone;
    if (first == nullptr) {
        window.show();
    } else {
        // The window comes up with the command's picture; a command that
        // ends without one leaves no window behind. Run from the event loop,
        // which its end may have to leave.
        QTimer::singleShot(0, &window, [&window, &exitCode, first] {
            window.commands().run(*first, [&window, &exitCode](const InstanceAnswer& answer) {
                exitCode = printAnswer(answer);
                if (answer.exitCode != kExitDone || exitCode != kExitDone) {
                    QCoreApplication::exit(exitCode);
                } else if (!window.isVisible()) {
                    window.show();
                }
            });
        });
    }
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
    serveCommands(instance, window.commands(), context.notifier);
    QApplication::exec();
    return exitCode;
}

int runCommandHere(const CommandRequest& request, const AppContext& context, SingleInstance& instance) {
    switch (request.verb) {
        case CommandVerb::Capture:
            return capture(request, context, instance);
        case CommandVerb::Record:
            return record(request, context, instance);
        case CommandVerb::Stop:
            return printAnswer(InstanceAnswer{kExitFailed, {}, "没有正在进行的录象。\n"});
        case CommandVerb::Play: {
            WindowlessCommands commands(context);
            return printAnswer(runToAnswer(commands.runner, request));
        }
        case CommandVerb::Start:
        case CommandVerb::Help:
        case CommandVerb::Version:
            break;
    }
    return kExitDone;
}

}  // namespace pixvane
