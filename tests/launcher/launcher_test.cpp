// The front-end alone, copied without the application library: what it
// does without Qt (hand a command to a running instance, bring one forward)
// works, and what needs the library says what is missing.
#include "common/whole_file.h"
#include "instance/instance_client.h"
#include "instance/instance_protocol.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pixvane {
namespace {

// A fresh folder under its real name (the program reports real paths).
class TempFolder {
  public:
    TempFolder() {
        std::string name = (std::filesystem::temp_directory_path() / "pixvane-launcher-XXXXXX").string();
        if (::mkdtemp(name.data()) != nullptr) {
            m_path = std::filesystem::canonical(name).string();
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return m_path; }

  private:
    std::string m_path;
};

struct Finished {
    int exitCode = -1;
    std::string output;
    std::string error;
};

std::string readAll(int fd) {
    std::string bytes;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

// Runs `program words…` in `folder` and collects what it says. Standard
// error goes to a file, so neither pipe can fill while the other is read.
Finished run(const std::string& program, const std::vector<std::string>& words, const std::string& folder) {
    const std::string errorFile = folder + "/stderr";
    int out[2];
    if (::pipe(out) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        const FileDescriptor error(::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
        ::dup2(error.get(), STDERR_FILENO);
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(127);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& word : words) {
            argv.push_back(const_cast<char*>(word.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    Finished finished;
    finished.output = readAll(out[0]);
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    finished.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream error(errorFile);
    finished.error.assign(std::istreambuf_iterator<char>(error), {});
    return finished;
}

// A stand-in for the running instance: takes one connection, records the
// words it was sent, and answers with `answer` unless the words are empty
// (a plain start waits for no answer).
class FakeInstance {
  public:
    FakeInstance(const std::string& path, InstanceAnswer answer)
        : m_answer(std::move(answer)), m_listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        EXPECT_TRUE(fillSocketAddress(path, address));
        EXPECT_EQ(::bind(m_listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_listener.get(), 4), 0);
        m_thread = std::thread([this] { serveOne(); });
    }
    ~FakeInstance() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    // What the caller sent; none when no well-formed request came.
    std::optional<std::vector<std::string>> received() {
        m_thread.join();
        return m_words;
    }

  private:
    void serveOne() {
        const FileDescriptor peer(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        FrameReader reader(MessageKind::Request, kMostRequestBytes);
        char buffer[4096];
        while (reader.state() == FrameReader::State::NeedMore) {
            const ssize_t n = ::recv(peer.get(), buffer, sizeof buffer, 0);
            if (n <= 0) {
                return;
            }
            reader.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        }
        InstanceRequest request;
        if (reader.state() != FrameReader::State::Complete || !decodeRequest(reader.payload(), request)) {
            return;
        }
        m_words = request.words;
        if (!request.words.empty()) {
            const std::string bytes = encodeAnswer(m_answer);
            EXPECT_EQ(::send(peer.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(bytes.size()));
        }
    }

    InstanceAnswer m_answer;
    FileDescriptor m_listener;
    std::thread m_thread;
    std::optional<std::vector<std::string>> m_words;
};

class LauncherAlone : public ::testing::Test {
  protected:
    void SetUp() override {
        // This process and the program find the instance at the same place:
        // a runtime folder of the test's own.
        ASSERT_FALSE(m_folder.path().empty());
        m_runtime = m_folder.path() + "/run";
        ASSERT_EQ(::mkdir(m_runtime.c_str(), 0700), 0);
        ::setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
        ::setenv("DISPLAY", ":73", 1);
        m_program = m_folder.path() + "/pixvane";
        std::filesystem::copy_file(PIXVANE_EXECUTABLE, m_program);
    }

    TempFolder m_folder;
    std::string m_runtime;
    std::string m_program;
};

TEST_F(LauncherAlone, CommandsReachTheRunningInstanceAndItsAnswerIsTheCommandsOwn) {
    const std::string here = m_folder.path();
    struct Case {
        std::vector<std::string> words;
        InstanceAnswer answer;
        std::vector<std::string> sent;  // relative paths made absolute here
        Finished expected;
    };
    const Case cases[] = {
        {{"capture", "full", "-o", "shot.png"},
         {0, here + "/shot.png\n", ""},
         {"capture", "full", "-o", here + "/shot.png"},
         {0, here + "/shot.png\n", ""}},
        {{"capture", "region", "-o", "-"}, {1, "", ""}, {"capture", "region", "-o", "-"}, {1, "", ""}},
        {{"stop"}, {2, "", "没有正在进行的录象。\n"}, {"stop"}, {2, "", "pixvane: 没有正在进行的录象。\n"}},
        // A plain start only asks the instance to come forward.
        {{}, {}, {}, {0, "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.empty() ? std::string("(start)")
                                     : c.words[0] + " " + c.words[1 % c.words.size()]);
        FakeInstance instance(instanceSocketPath(), c.answer);
        const Finished finished = run(m_program, c.words, here);
        EXPECT_EQ(instance.received(), c.sent);
        EXPECT_EQ(finished.exitCode, c.expected.exitCode);
        EXPECT_EQ(finished.output, c.expected.output);
        EXPECT_EQ(finished.error, c.expected.error);
        ::unlink(instanceSocketPath().c_str());
    }
}

TEST_F(LauncherAlone, WorkThatNeedsTheLibrarySaysWhereItLooked) {
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"stop"}, std::vector<std::string>{}}) {
        const Finished finished = run(m_program, words, m_folder.path());
        EXPECT_EQ(finished.exitCode, 2);
        EXPECT_NE(finished.error.find("libpixvane-app.so"), std::string::npos) << finished.error;
        EXPECT_NE(finished.error.find(m_folder.path() + "/../lib/pixvane"), std::string::npos)
            << finished.error;
    }
    // --version and usage errors need nothing more.
    EXPECT_EQ(run(m_program, {"--version"}, m_folder.path()).exitCode, 0);
    EXPECT_EQ(run(m_program, {"capture", "sideways"}, m_folder.path()).exitCode, 64);
}

}  // namespace
}  // namespace pixvane
