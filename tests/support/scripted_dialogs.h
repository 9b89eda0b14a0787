#pragma once

#include "platform/dialogs.h"
#include "support/qt_printers.h"

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace pixvane {

// Answers the program's dialogs from a script and remembers what was asked.
// A dialog with no scripted answer is cancelled.
class ScriptedDialogs : public Dialogs {
  public:
    enum class Kind { OpenFile, SaveFile, BrowseFolder, Question, Information, Error, AskText, ChooseColour };
    struct Call {
        Kind kind;
        QString title;
        QString text;               // message text, or the folder for BrowseFolder
        FileDialogRequest request;  // file dialogs only
    };

    std::deque<std::optional<FileChoice>> fileAnswers;
    std::deque<std::optional<QString>> folderAnswers;
    std::deque<bool> questionAnswers;
    std::deque<std::optional<QString>> textAnswers;
    std::deque<std::optional<QColor>> colourAnswers;
    std::vector<Call> calls;
    // Run while a text is asked for, before the answer: what the rest of the
    // program does while the dialog is open.
    std::function<void()> duringAskText;

    std::optional<FileChoice> openFile(QWidget*, const FileDialogRequest& request) override {
        calls.push_back({Kind::OpenFile, request.title, {}, request});
        return nextFile();
    }
    std::optional<FileChoice> saveFile(QWidget*, const FileDialogRequest& request) override {
        calls.push_back({Kind::SaveFile, request.title, {}, request});
        return nextFile();
    }
    std::optional<QString> browseFolder(QWidget*, const QString& title, const QString& start) override {
        calls.push_back({Kind::BrowseFolder, title, start, {}});
        if (folderAnswers.empty()) {
            return std::nullopt;
        }
        const bool cancelled = !folderAnswers.front().has_value();
        const QString folder = cancelled ? QString() : *folderAnswers.front();
        folderAnswers.pop_front();
        if (cancelled) {
            return std::nullopt;
        }
        return folder;
    }
    bool question(QWidget*, const QString& title, const QString& text) override {
        calls.push_back({Kind::Question, title, text, {}});
        if (questionAnswers.empty()) {
            return false;
        }
        const bool answer = questionAnswers.front();
        questionAnswers.pop_front();
        return answer;
    }
    void information(QWidget*, const QString& title, const QString& text) override {
        calls.push_back({Kind::Information, title, text, {}});
    }
    void error(QWidget*, const QString& title, const QString& text) override {
        calls.push_back({Kind::Error, title, text, {}});
    }
    std::optional<QString> askText(QWidget*, const QString& title, const QString& current) override {
        calls.push_back({Kind::AskText, title, current, {}});
        if (duringAskText) {
            duringAskText();
        }
        return next(textAnswers);
    }
    std::optional<QColor> chooseColour(QWidget*, const QColor& current) override {
        calls.push_back({Kind::ChooseColour, {}, current.name(), {}});
        return next(colourAnswers);
    }

    // Answers the next file dialog with `path` (and the first filter entry).
    void chooseFile(const QString& path, int filterIndex = 0) {
        fileAnswers.push_back(FileChoice{path, filterIndex});
    }

  private:
    template <typename T>
    static std::optional<T> next(std::deque<std::optional<T>>& answers) {
        if (answers.empty()) {
            return std::nullopt;
        }
        // Taken apart rather than copied whole: g++ 12 then sees that the
        // value is set.
        const bool cancelled = !answers.front().has_value();
        T value = cancelled ? T() : *answers.front();
        answers.pop_front();
        if (cancelled) {
            return std::nullopt;
        }
        return value;
    }
    std::optional<FileChoice> nextFile() {
        if (fileAnswers.empty()) {
            return std::nullopt;
        }
        const bool cancelled = !fileAnswers.front().has_value();
        const FileChoice choice = cancelled ? FileChoice{} : *fileAnswers.front();
        fileAnswers.pop_front();
        if (cancelled) {
            return std::nullopt;
        }
        return choice;
    }
};

}  // namespace pixvane
