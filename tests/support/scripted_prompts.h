#pragma once

#include "prompts.h"

#include <QString>
#include <QStringList>

#include <deque>

// Answers the program's questions from a script and records every text it was shown.
class ScriptedPrompts : public Prompts {
public:
    void inform(const QString& text) override { informed << text; }
    bool confirm(const QString& text) override
    {
        asked << text;
        if (confirmAnswers.empty())
            return false;
        const bool answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    }
    QString pickFolder(const QString& caption) override
    {
        pickerCaptions << caption;
        if (folderAnswers.empty())
            return {};
        const QString answer = folderAnswers.front();
        folderAnswers.pop_front();
        return answer;
    }

    QStringList informed;
    QStringList asked;
    QStringList pickerCaptions;
    std::deque<bool> confirmAnswers;
    std::deque<QString> folderAnswers;  // an empty text stands for a cancelled picker
};
