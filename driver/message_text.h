// The texts of the library's messages, as the command line prints them and the report files
// them: one table, one row per kind.
#pragma once

#include <string>
#include <string_view>

#include "base/messages.h"

Severity message_severity(const Message& message);
Stream message_stream(const Message& message);

// The whole text as printed. `input_name` non-empty: a warning or error is said to concern that
// input ("***ERROR: ship.bmp: compressed data not supported") unless its words name it already.
std::string message_text(const Message& message, std::string_view input_name = {});

// A warning's or error's words alone, without its prefix and the blank lines around it.
std::string message_words(const Message& message);
