/*
 * Builds the text of a random version-4 UUID from 16 bytes. The bytes come from getrandom, and
 * std::random_device supplies whatever getrandom does not.
 */
#include "platform/RandomUUID.h"

#include <cerrno>
#include <cstdint>
#include <random>
#include <sys/random.h>

namespace Corvalen::RandomUUID {

namespace {

void fillRandom(std::uint8_t* bytes, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::getrandom(bytes + done, count - done, 0);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // Short reads continue from `done` and EINTR retries. Any other failure falls through to
        // the device below, which fills the remaining bytes and so ends the loop.
        if (n < 0 && errno == EINTR) continue;
        // getrandom is missing or refused (old kernel, seccomp): the device still gives unique names.
        std::random_device device;
        for (; done < count; ++done) bytes[done] = static_cast<std::uint8_t>(device());
    }
}

} // namespace

std::string newText() {
    std::uint8_t bytes[16];
    fillRandom(bytes, sizeof bytes);
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Hyphens go before bytes 4, 6, 8 and 10, which gives the 8-4-4-4-12 digit groups.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

} // namespace Corvalen::RandomUUID
