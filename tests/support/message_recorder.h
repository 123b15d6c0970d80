// Records every message the code under test asks for and answers questions
// from a list, so that tests see which message was shown with which
// arguments without drawing a box.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "messages/message.h"

struct RecordedMessage {
    int number;
    uint32_t flags;
    std::vector<MsgArg> args;
    std::vector<std::string> strings;  // copies of the String arguments
};

class MessageRecorder {
public:
    MessageRecorder() {
        SetMessageObserver([this](int16_t n, uint32_t flags, const HotSpot*, std::span<const MsgArg> args) {
            RecordedMessage m{n, flags, {args.begin(), args.end()}, {}};
            for (const MsgArg& a : args)
                if (a.kind == ArgKind::String) m.strings.emplace_back(a.s ? a.s : "");
            calls.push_back(m);
            if (flags & MsgAsk) {
                for (int number : alwaysYes)
                    if (number == n) return int16_t(0);
                if (answers.empty()) return int16_t(-1);
                bool yes = answers.front();
                answers.pop_front();
                return int16_t(yes ? 0 : -1);
            }
            return int16_t(0);
        });
    }
    ~MessageRecorder() { SetMessageObserver({}); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // Answers for the next questions, in order (true = yes); no answer left = no.
    void Answer(std::initializer_list<bool> list) { answers.insert(answers.end(), list); }
    std::vector<int> Numbers() const {
        std::vector<int> v;
        for (auto& c : calls) v.push_back(c.number);
        return v;
    }

    std::vector<RecordedMessage> calls;
    std::deque<bool> answers;
    std::vector<int> alwaysYes;  // questions answered yes without taking from `answers`
};
