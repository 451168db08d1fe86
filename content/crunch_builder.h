// A compile-time builder for crunched picture streams, so that each picture is
// written token by token, one line per screen row, and reads like its table.
#pragma once

#include "console/screen_types.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace crunch {

template <std::size_t N> struct Bytes {
    std::uint8_t data[N];
    static constexpr std::size_t size = N;
};

// A token or a constant expression argument out of range stops the compile here.
constexpr void require(bool ok) {
    if (!ok) throw "crunched picture token out of range";
}

// FG n: foreground n (0-15).
constexpr Bytes<1> fg(int n) {
    return require(n >= 0 && n <= 15), Bytes<1>{{std::uint8_t(n)}};
}
// BG n: background n (0-7).
constexpr Bytes<1> bg(int n) {
    return require(n >= 0 && n <= 7), Bytes<1>{{std::uint8_t(16 + n)}};
}
// NL: start of the next row.
constexpr Bytes<1> nl() {
    return {{24}};
}
// SP n: n blanks (1-256).
constexpr Bytes<2> sp(int n) {
    return require(n >= 1 && n <= 256), Bytes<2>{{25, std::uint8_t(n - 1)}};
}
// REP n xx: n copies of character xx (1-256).
constexpr Bytes<3> rep(int n, int character) {
    return require(n >= 1 && n <= 256 && character >= 0 && character <= 255),
           Bytes<3>{{26, std::uint8_t(n - 1), std::uint8_t(character)}};
}
// BLINK: the blink bit toggles.
constexpr Bytes<1> blink() {
    return {{27}};
}
// CH xx: one character 128-255.
constexpr Bytes<1> ch(int character) {
    return require(character >= 128 && character <= 255), Bytes<1>{{std::uint8_t(character)}};
}
// "...": printable characters 32-126, one cell each.
template <std::size_t N> constexpr Bytes<N - 1> text(const char (&s)[N]) {
    Bytes<N - 1> out{};
    for (std::size_t i = 0; i + 1 < N; ++i) {
        require(s[i] >= 32 && s[i] <= 126);
        out.data[i] = std::uint8_t(s[i]);
    }
    return out;
}

// The whole stream: the tokens' bytes one after the other.
template <std::size_t... N> constexpr auto stream(const Bytes<N>&... tokens) {
    std::array<std::uint8_t, (N + ... + 0)> out{};
    std::size_t at = 0;
    (([&] {
         for (std::size_t i = 0; i < N; ++i)
             out[at++] = tokens.data[i];
     }()),
     ...);
    return out;
}

// A picture as one stream per screen row, joined: the way to write a large picture,
// since one stream call of some 400 tokens passes some compilers' limit on pack
// expansions (clang's is 256).
template <std::size_t... N> constexpr auto joinRows(const std::array<std::uint8_t, N>&... rows) {
    std::array<std::uint8_t, (N + ... + 0)> out{};
    std::size_t at = 0;
    (([&] {
         for (std::uint8_t b : rows)
             out[at++] = b;
     }()),
     ...);
    return out;
}

// How many NL tokens a stream holds (a check that every row was written).
template <std::size_t N> constexpr int countRows(const std::array<std::uint8_t, N>& s) {
    int rows = 0;
    for (std::size_t i = 0; i < N; ++i) {
        std::uint8_t b = s[i];
        if (b == 25)
            ++i;
        else if (b == 26)
            i += 2;
        else if (b == 24)
            ++rows;
    }
    return rows;
}

template <std::size_t N> constexpr CrunchedImage image(const std::array<std::uint8_t, N>& s) {
    static_assert(N <= 0xFFFF, "a crunched picture holds at most 65535 bytes");
    return CrunchedImage{s.data(), std::uint16_t(N)};
}

} // namespace crunch
