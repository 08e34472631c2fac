// What an output operation came to; the engine maps it to its own error codes.
#pragma once

namespace taramil {

enum class OutputResult {
    kOk,
    kFailed,    // the device or file refused: cannot be opened, written or completed
    kNoMemory,  // the sink's own memory could not be had
};

// Tells the sink's owner that something it may be waiting for happened (the device
// finished a block). Called on the device's thread; must not call back into the sink.
struct OutputNotify {
    void (*fn)(void *context) = nullptr;
    void *context = nullptr;
    void operator()() const {
        if (fn) fn(context);
    }
};

}  // namespace taramil
