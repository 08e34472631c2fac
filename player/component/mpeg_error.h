// TMPEGError: the exception the player component raises for every engine failure.
#ifndef ORVANE_MPEG_ERROR_H
#define ORVANE_MPEG_ERROR_H

#include <array>
#include <cstdint>
#include <exception>
#include <string>

// The words for the engine's error codes. Row 0 is the component's own failure (no
// library, or a required function missing); the engine's code c reads row c + 1.
inline constexpr std::array<const char *, 8> EngineErrorMessages = {
    "Can't load dynamic link library", // the component's own failure, code 0
    "Unknown Error!",                  // a failure the engine left no code for (0)
    "Global output failure!",          // 1: sound device or WAV file
    "Memory allocation failure!",      // 2
    "Global engine failure!",          // 3: not allowed in this state, or no resource
    "Internal error!",                 // 4
    "Stream failure!",                 // 5: file unreadable or not MPEG audio
    "Engine not initialized!",         // 6
};

// Raised when the library file itself cannot be loaded.
inline constexpr const char *kLoadFailureMessage = "Can't load dll file!";

// The message for an engine code. Codes the engine does not define (negative, or above
// 6) read "Unknown Error!" rather than running off the table.
const char *EngineErrorMessage(int code) noexcept;

// The engine code as a TMPEGError carries it (unsigned 8-bit). Negative codes give 0;
// codes above 255 saturate at 255 so that a real failure never reads as the
// component's own code 0. The full code stays in TTaramil::LastErrorCode().
std::uint8_t EngineErrorCodeByte(int code) noexcept;

class TMPEGError : public std::exception {
public:
    // The component's own failures: ErrorCode 0.
    explicit TMPEGError(std::string message);
    TMPEGError(std::string message, std::uint8_t errorCode);

    // An engine code turned into its message and code byte.
    static TMPEGError FromEngineCode(int code);

    const char *what() const noexcept override { return FMessage.c_str(); }
    const std::string &Message() const noexcept { return FMessage; }
    // The engine code that caused the failure; 0 for failures the component detected.
    std::uint8_t ErrorCode() const noexcept { return FErrorCode; }

private:
    std::string FMessage;
    std::uint8_t FErrorCode = 0;
};

#endif
