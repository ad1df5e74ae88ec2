#pragma once

#include "app/UserPrompts.h"

#include <QString>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

// The dialog's conversations with the user, answered by the test: every message and question is
// kept, questions get the scripted answers (then the default), file choosers the scripted paths
// (then Cancel). A hook runs while a question is open, as a user would act meanwhile.
class ScriptedPrompts final : public UserPrompts {
public:
    struct Shown {
        QString title;
        QString text;
    };

    void Message(QWidget* parent, const QString& title, const QString& text) override
    {
        messages.push_back({title, text});
        if (forwardTo != nullptr)
            forwardTo->Message(parent, title, text);
    }

    bool OkCancel(QWidget* parent, const QString& title, const QString& text, Default button) override
    {
        questions.push_back({title, text});
        defaults.push_back(button);
        if (forwardTo != nullptr)
            return forwardTo->OkCancel(parent, title, text, button);
        asking = true;
        if (whileAsking)
            whileAsking();
        asking = false;
        if (std::exchange(withdrawnWhileAsking, false))
            return false;  // the box went away before the user answered
        if (answers.empty())
            return defaultAnswer;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    void WithdrawQuestion() override
    {
        if (forwardTo != nullptr)
            forwardTo->WithdrawQuestion();
        if (!asking)
            return;
        ++withdrawn;
        withdrawnWhileAsking = true;
    }

    QString ChooseFile(QWidget* /*parent*/, const FileChoice& request) override
    {
        fileRequests.push_back(request);
        if (files.empty())
            return {};
        QString chosen = files.front();
        files.pop_front();
        return chosen;
    }

    [[nodiscard]] std::vector<QString> MessageTexts() const
    {
        std::vector<QString> texts;
        for (const Shown& shown : messages)
            texts.push_back(shown.text);
        return texts;
    }

    // When set, messages and questions are shown by it (the real boxes) and answered there.
    UserPrompts* forwardTo = nullptr;
    std::vector<Shown> messages;
    std::vector<Shown> questions;
    std::vector<Default> defaults;  // of each question
    std::deque<bool> answers;
    bool defaultAnswer = true;
    std::function<void()> whileAsking;
    bool asking = false;
    int withdrawn = 0;  // questions taken back while open
    bool withdrawnWhileAsking = false;
    std::deque<QString> files;
    std::vector<FileChoice> fileRequests;
};
