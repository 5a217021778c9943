// Collects what the library tells its message sink, per stream, for tests to compare.
#pragma once

#include <string>

#include "base/messages.h"

struct MessageLog {
    std::string out;
    std::string err;
    std::string all;  // both streams in the order the messages came

    MessageSink sink() {
        return [this](Stream stream, std::string_view text) {
            (stream == Stream::OUT ? out : err) += text;
            all += text;
        };
    }
};
