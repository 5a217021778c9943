// Collects what the library tells its message sink: the values, and their texts per stream as
// the command line would print them, for tests to compare.
#pragma once

#include <string>
#include <vector>

#include "base/messages.h"
#include "driver/message_text.h"

using namespace tessoir;

struct MessageLog {
    std::vector<Message> messages;
    std::string out;
    std::string err;
    std::string all;  // both streams in the order the messages came

    MessageSink sink() {
        return [this](const Message& message) {
            messages.push_back(message);
            const std::string text = message_text(message);
            (message_stream(message) == Stream::OUT ? out : err) += text;
            all += text;
        };
    }
};
