/*
 * Turns an engine code into an exception by pairing its table text with the code narrowed to a
 * byte.
 */
#include "mpeg_error.h"

#include <utility>

const char *EngineErrorMessage(int code) noexcept
{
    // Code 6 reads row 7, the last; code 7 would need row 8, so it falls back to row 1.
    if (code < 0 || code + 1 >= static_cast<int>(EngineErrorMessages.size()))
        return EngineErrorMessages[1];
    return EngineErrorMessages[static_cast<std::size_t>(code) + 1];
}

std::uint8_t EngineErrorCodeByte(int code) noexcept
{
    if (code < 0)
        return 0;
    if (code > 255)
        return 255;
    return static_cast<std::uint8_t>(code);
}

TMPEGError::TMPEGError(std::string message) : FMessage(std::move(message)) {}

TMPEGError::TMPEGError(std::string message, std::uint8_t errorCode)
    : FMessage(std::move(message)), FErrorCode(errorCode)
{
}

TMPEGError TMPEGError::FromEngineCode(int code)
{
    return TMPEGError(EngineErrorMessage(code), EngineErrorCodeByte(code));
}
